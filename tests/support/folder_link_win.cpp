#include "folder_link.h"

#include <windows.h>

bool make_folder_link(const std::filesystem::path& target, const std::filesystem::path& link) {
    // 0x2 is SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE, which older headers lack.
    return CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2) != FALSE;
}
