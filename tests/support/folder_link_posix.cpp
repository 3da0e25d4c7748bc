/*
 * Makes and removes folder symlinks through error codes, so a file system failure does not throw.
 */
#include "folder_link.h"

bool make_folder_link(const std::filesystem::path& target, const std::filesystem::path& link) {
    std::error_code error;
    std::filesystem::create_directory_symlink(target, link, error);
    return !error;
}

void remove_folder_link(const std::filesystem::path& link) {
    std::error_code ignored;
    // Removes the symlink without following it.
    std::filesystem::remove(link, ignored);
}
