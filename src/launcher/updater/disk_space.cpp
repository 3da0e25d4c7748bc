#include "launcher/updater/disk_space.h"

#include "common/files.h"

namespace {

constexpr std::uint64_t allocation_unit = 4096;
constexpr std::uint64_t mebibyte = std::uint64_t{1} << 20;
constexpr std::uint64_t gibibyte = std::uint64_t{1} << 30;

// Tenths of `unit` in `bytes`, rounded up: the player must free at least what is said.
std::uint64_t tenths_up(std::uint64_t bytes, std::uint64_t unit) {
    const std::uint64_t rest = (bytes % unit) * 10;
    return bytes / unit * 10 + rest / unit + (rest % unit != 0 ? 1 : 0);
}

}  // namespace

std::uint64_t disk_use(std::uint64_t size) {
    const std::uint64_t units = size / allocation_unit + (size % allocation_unit != 0 ? 1 : 0);
    return units > UINT64_MAX / allocation_unit ? UINT64_MAX : units * allocation_unit;
}

std::uint64_t space_short(const std::filesystem::path& folder, std::uint64_t needed) {
    std::uint64_t free = 0;
    if (!free_space(folder, free) || free >= needed) return 0;
    return needed - free;
}

std::string space_words(std::uint64_t short_bytes, const std::string& volume) {
    const bool in_gigabytes = short_bytes >= gibibyte;
    const std::uint64_t tenths = tenths_up(short_bytes, in_gigabytes ? gibibyte : mebibyte);
    std::string text = "Torvale needs " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) +
                       (in_gigabytes ? " GB" : " MB") + " more free space";
    if (!volume.empty()) text += " on " + volume;
    return text;
}
