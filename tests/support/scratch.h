#pragma once
// Scratch folders and small file helpers for the updater's tests.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace scratch {

// An empty folder of this test program's work folder, made afresh.
inline std::filesystem::path folder(const std::string& name) {
    const char* work = std::getenv("TORVALE_TEST_WORK");
    if (work == nullptr || *work == '\0') throw std::runtime_error("TORVALE_TEST_WORK is not set");
    const std::filesystem::path path = std::filesystem::path(work) / name;
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

inline void write(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

inline std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool exists(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

}  // namespace scratch
