#pragma once
// Small builders shared by the publishing tools' tests: scratch folders, files, packs.

#include "pack/pack_format.h"
#include "support/tool_args.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace fixtures {

// A fresh, empty folder for one test case below the program's scratch folder.
inline std::filesystem::path scratch(const std::string& name) {
    const char* work = std::getenv("TORVALE_TEST_WORK");
    const std::filesystem::path folder =
        std::filesystem::path(work && *work ? work : "tools-test.work") / utf8_path(name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

inline void write(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.flush()) << path_utf8(path);
}

inline std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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

}  // namespace fixtures
