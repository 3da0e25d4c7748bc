#include "launcher/core/process.h"

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The helper program that records how it was started.
fs::path recorder() {
    return fs::path(TORVALE_RECORD_START);
}

std::string wait_for(const fs::path& report) {
    for (int tries = 0; tries < 200 && !fs::exists(report); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(report, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Test paths come with forward slashes; the launcher's paths have backslashes.
std::wstring windows_path(fs::path path) {
    return path.make_preferred().wstring();
}

std::string quoted(const std::string& text) {
    std::string result(1, '"');
    result += text;
    result += '"';
    return result;
}

std::string utf8(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, bytes.data(), size, nullptr, nullptr);
    bytes.pop_back();
    return bytes;
}

class StartProcess : public ::testing::Test {
protected:
    void SetUp() override {
        const char* work = std::getenv("TORVALE_TEST_WORK");
        ASSERT_NE(work, nullptr);
        // Blanks and a letter outside ASCII in the folder: the path must be quoted and wide.
        folder = fs::path(work) / L"process" / L"game folder \u00e9";
        fs::remove_all(folder);
        fs::create_directories(folder);
        program = folder / "torvale3d.exe";
        fs::copy_file(recorder(), program);
    }

    fs::path folder;
    fs::path program;
};

}  // namespace

TEST_F(StartProcess, QuotesThePathAndStartsInItsFolder) {
    const std::wstring path = windows_path(program);
    ASSERT_TRUE(start_process(path, L""));
    const std::string started = wait_for(folder / "started.txt");
    const std::string expected_line = quoted(utf8(path)) + " \n";
    EXPECT_EQ(started, expected_line + utf8(windows_path(folder)) + "\n");
}

TEST_F(StartProcess, PassesTheArgumentsUnchanged) {
    const std::wstring path = windows_path(program);
    ASSERT_TRUE(start_process(path, L"--finish-uninstall=42  \"x y\""));
    const std::string started = wait_for(folder / "started.txt");
    EXPECT_EQ(started.substr(0, started.find('\n')), quoted(utf8(path)) + " --finish-uninstall=42  \"x y\"");
}

TEST_F(StartProcess, MissingProgramIsFalse) {
    EXPECT_FALSE(start_process(windows_path(folder / "absent.exe"), L""));
    EXPECT_FALSE(start_process(L"", L""));
}
