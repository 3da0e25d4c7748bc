/*
 * Asks std::filesystem::space for the room open to an ordinary user; on failure `bytes` is left
 * untouched.
 */
#include "common/files.h"

#include <system_error>

bool free_space(const std::filesystem::path& folder, std::uint64_t& bytes) {
    std::error_code error;
    const std::filesystem::space_info space = std::filesystem::space(folder, error);
    if (error || space.available == static_cast<std::uintmax_t>(-1)) return false;
    bytes = space.available;
    return true;
}
