#include "common/tree_removal.h"

#include <system_error>

bool remove_tree(const std::filesystem::path& folder) {
    // remove_all removes a symbolic link itself, never what it points to.
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return !std::filesystem::exists(std::filesystem::symlink_status(folder, error));
}
