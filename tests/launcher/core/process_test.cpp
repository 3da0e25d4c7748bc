/*
 * Starts a recording program through start_process and start_game and checks the command line and
 * working folder it was given. The fixture builds a fresh folder holding a copy of that program
 * under the game's name. A test that starts it then waits with start_record::wait_in for the
 * record in that folder, which is UTF-8: the command line on the first line, the working folder on
 * the second.
 */
#include "launcher/core/process.h"

#include "common/log.h"
#include "common/text.h"
#include "launcher/core/game_start.h"
#include "scratch.h"
#include "start_record.h"

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Test paths come with forward slashes; the launcher's paths have backslashes.
std::wstring windows_path(fs::path path) {
    // The parameter is a copy, so make_preferred can change it in place while the caller's path
    // keeps its slashes.
    return path.make_preferred().wstring();
}

std::string quoted(const std::string& text) {
    std::string result(1, '"');
    result += text;
    result += '"';
    return result;
}

std::string utf8(const std::wstring& text) {
    return wide_to_utf8(to_u16string(text));
}

class StartProcess : public ::testing::Test {
protected:
    void SetUp() override {
        // Blanks, an accented letter and Cyrillic ones, as a player's name gives them: the path must
        // be quoted and wide.
        folder = scratch::work() / L"process" / L"game folder \u00e9 \u0414\u0430\u043d\u043d\u044b\u0435";
        // Without options copy_file fails on an existing target, so what an earlier test left here
        // has to go first.
        fs::remove_all(folder);
        fs::create_directories(folder);
        program = folder / "torvale3d.exe";
        fs::copy_file(start_record::program(), program);
    }

    fs::path folder;
    fs::path program;
};

}  // namespace

TEST_F(StartProcess, QuotesThePathAndStartsInItsFolder) {
    const std::wstring path = windows_path(program);
    ASSERT_TRUE(start_process(path, L""));
    const std::string started = start_record::wait_in(folder);
    // With no arguments the command line still has a blank after the closing quote.
    const std::string expected_line = quoted(utf8(path)) + " \n";
    EXPECT_EQ(started, expected_line + utf8(windows_path(folder)) + "\n");
}

TEST_F(StartProcess, PassesTheArgumentsUnchanged) {
    const std::wstring path = windows_path(program);
    ASSERT_TRUE(start_process(path, L"--finish-uninstall=42  \"x y\""));
    const std::string started = start_record::wait_in(folder);
    // The two blanks in a row and the inner quotes must arrive as they were given.
    EXPECT_EQ(started.substr(0, started.find('\n')), quoted(utf8(path)) + " --finish-uninstall=42  \"x y\"");
}

TEST_F(StartProcess, MissingProgramIsFalse) {
    EXPECT_FALSE(start_process(windows_path(folder / "absent.exe"), L""));
    EXPECT_FALSE(start_process(L"", L""));
}

// The game is started from the game folder by its one name, and its start or failure is logged
// with the system's error.
TEST_F(StartProcess, StartGameLogsTheStartOrWhyNot) {
    std::vector<std::string> lines;
    // Keeps what follows the first blank, so the prefix of a log line stays out of the comparison.
    // A line without a blank is kept whole, because npos + 1 wraps to 0.
    set_log_sink([&](std::string_view line) { lines.emplace_back(line.substr(line.find(' ') + 1)); });
    const fs::path empty = scratch::folder("process/no game");
    EXPECT_FALSE(start_game(windows_path(empty) + L"\\"));
    EXPECT_TRUE(start_game(windows_path(folder) + L"\\"));
    // The sink refers to the local lines, so it must be taken off before the test returns.
    set_log_sink({});
    EXPECT_EQ(lines, (std::vector<std::string>{"game: torvale3d.exe could not be started (error 2)",
                                               "game: torvale3d.exe started"}));
    const std::string started = start_record::wait_in(folder);
    EXPECT_EQ(started.substr(0, started.find('\n')), quoted(utf8(windows_path(program))) + " ");
}
