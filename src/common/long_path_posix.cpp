/*
 * Hands each path back unchanged, whatever its length or form.
 */
#include "common/long_path.h"

std::filesystem::path long_path(const std::filesystem::path& path) {
    return path;
}

std::filesystem::path extended_path(const std::filesystem::path& path) {
    return path;
}
