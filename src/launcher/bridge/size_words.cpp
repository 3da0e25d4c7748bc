/*
 * Turns a byte count into text with integers alone: size_words picks the unit and tenths rounds.
 */
#include "launcher/bridge/size_words.h"

namespace {

constexpr std::uint64_t kibibyte = 1024;
constexpr std::uint64_t mebibyte = kibibyte * 1024;
constexpr std::uint64_t gibibyte = mebibyte * 1024;

// `bytes` in tenths of `unit`, rounded to the nearest (halves upward) or up.
std::uint64_t tenths(std::uint64_t bytes, std::uint64_t unit, size_rounding rounding) {
    // Only the remainder is multiplied before dividing, which keeps large counts from overflowing.
    // 1600000 bytes in MB give whole 15 and left 271360: nearest stays at 15 ("1.5 MB"), at_least
    // gives 16 ("1.6 MB").
    const std::uint64_t rest = (bytes % unit) * 10;
    const std::uint64_t whole = bytes / unit * 10 + rest / unit;
    const std::uint64_t left = rest % unit;
    if (rounding == size_rounding::at_least) return whole + (left != 0 ? 1 : 0);
    return whole + (left * 2 >= unit ? 1 : 0);
}

}  // namespace

std::string size_words(std::uint64_t bytes, size_rounding rounding) {
    if (bytes < mebibyte && rounding == size_rounding::nearest)
        return std::to_string(bytes / kibibyte + (bytes % kibibyte * 2 >= kibibyte ? 1 : 0)) + " KB";
    // The unit is chosen before rounding, so one byte under a gibibyte reads "1024.0 MB".
    const bool in_gigabytes = bytes >= gibibyte;
    const std::uint64_t count = tenths(bytes, in_gigabytes ? gibibyte : mebibyte, rounding);
    return std::to_string(count / 10) + "." + std::to_string(count % 10) + (in_gigabytes ? " GB" : " MB");
}
