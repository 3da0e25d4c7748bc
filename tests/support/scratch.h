#pragma once
// The test program's work folder and small file helpers, for every test. The work folder comes
// from TORVALE_TEST_WORK, which torvale_add_test sets for each test program.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace scratch {

// The test program's work folder, made when missing.
inline std::filesystem::path work() {
    const char* work = std::getenv("TORVALE_TEST_WORK");
    if (work == nullptr || *work == '\0') throw std::runtime_error("TORVALE_TEST_WORK is not set");
    const std::filesystem::path path(work);
    std::filesystem::create_directories(path);
    return path;
}

// An empty folder of the work folder, made afresh.
inline std::filesystem::path folder(const std::filesystem::path& name) {
    const std::filesystem::path path = work() / name;
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

// Writes `bytes` to `path`, making its folders.
inline void write(const std::filesystem::path& path, std::string_view bytes) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

// The bytes of a file; "" when it cannot be read.
inline std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A folder as the launcher's records hold it: native separators and one at the end.
inline std::wstring folder_text(std::filesystem::path folder) {
    return folder.make_preferred().wstring() + wchar_t(std::filesystem::path::preferred_separator);
}

inline bool exists(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

}  // namespace scratch
