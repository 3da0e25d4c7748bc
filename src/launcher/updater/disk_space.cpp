/*
 * Rounds file sizes up to whole disk units, compares a needed total with the volume's free space
 * and words the shortfall for the player.
 */
#include "launcher/updater/disk_space.h"

#include "common/files.h"
#include "launcher/bridge/size_words.h"

namespace {

constexpr std::uint64_t allocation_unit = 4096;

}  // namespace

std::uint64_t disk_use(std::uint64_t size) {
    const std::uint64_t units = size / allocation_unit + (size % allocation_unit != 0 ? 1 : 0);
    // The product could wrap to a small number near the top of the range, so it is held at
    // UINT64_MAX. 4097 bytes make 2 units, so 8192 bytes; an empty file takes 0.
    return units > UINT64_MAX / allocation_unit ? UINT64_MAX : units * allocation_unit;
}

std::uint64_t space_short(const std::filesystem::path& folder, std::uint64_t needed) {
    std::uint64_t free = 0;
    if (!free_space(folder, free) || free >= needed) return 0;
    return needed - free;
}

std::string space_words(std::uint64_t short_bytes, const std::string& volume) {
    std::string text =
        "Torvale needs " + size_words(short_bytes, size_rounding::at_least) + " more free space";
    if (!volume.empty()) text += " on " + volume;
    return text;
}
