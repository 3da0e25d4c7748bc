#pragma once
// Small builders shared by the publishing tools' tests: sheet bytes and packs.

#include "pack/pack_format.h"
#include "scratch.h"
#include "support/tool_args.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace fixtures {

// Bytes that differ from sheet to sheet and from seed to seed.
inline std::string filler(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    std::uint32_t state = 2463534242u ^ (seed * 2654435761u);
    for (char& c : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = static_cast<char>(state);
    }
    return bytes;
}

// A valid pack of the given sheets, head first, sheets back to back.
inline std::string pack_of(const std::vector<std::string>& sheets) {
    std::vector<std::uint32_t> sizes;
    for (const std::string& sheet : sheets) sizes.push_back(static_cast<std::uint32_t>(sheet.size()));
    std::string pack = make_pack_head(sizes);
    for (const std::string& sheet : sheets) pack += sheet;
    return pack;
}

// The smallest bytes torvale-release takes for a Windows x64 launcher: the DOS header's "MZ" and
// e_lfanew, then "PE\0\0" and the x64 machine, followed by `rest`.
inline std::string windows_x64_executable(std::string_view rest) {
    std::string bytes = "MZ";
    bytes.resize(0x3C, '\0');
    bytes += std::string("\x40\0\0\0", 4);  // e_lfanew: the PE header follows at 0x40
    bytes += std::string("PE\0\0\x64\x86", 6);
    bytes += rest;
    return bytes;
}

}  // namespace fixtures
