/*
 * Judges a launcher by its raw bytes, without running it.
 */
#include "release/launcher_check.h"

#include <cstdint>

namespace {

std::uint32_t little_endian(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    // Goes from the highest byte down: 64 86 becomes 0x8664.
    for (std::size_t i = width; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

}  // namespace

bool is_windows_x64_executable(std::string_view bytes) {
    constexpr std::size_t e_lfanew_at = 0x3C;
    constexpr std::uint32_t amd64 = 0x8664;
    if (bytes.size() < e_lfanew_at + 4 || bytes.substr(0, 2) != "MZ") return false;
    const std::uint32_t header = little_endian(bytes, e_lfanew_at, 4);
    // Comparing before subtracting keeps the unsigned difference from wrapping; 6 covers the
    // signature and the machine field.
    if (header > bytes.size() || bytes.size() - header < 6) return false;
    // The length is given because the text contains zero bytes.
    return bytes.substr(header, 4) == std::string_view("PE\0\0", 4) &&
           little_endian(bytes, header + 4, 2) == amd64;
}

bool carries_release_key(std::string_view launcher, const p256_public_key& key) {
    return launcher.find(base64_encode(public_key_der(key))) != std::string_view::npos;
}
