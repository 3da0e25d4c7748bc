// The player's log: one clean, stamped line per report, and files that never outgrow their bounds.

#include "common/log.h"

#include "common/log_file.h"
#include "scratch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

class recorder {
public:
    recorder() {
        set_log_sink([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~recorder() { set_log_sink({}); }
    std::vector<std::string> lines;
};

}  // namespace

TEST(Log, TimeIsUtcToTheMillisecond) {
    using namespace std::chrono;
    const sys_days day = year{2026} / December / 13;
    EXPECT_EQ(
        log_time_text(system_clock::time_point(day + hours(20) + minutes(5) + seconds(9) + milliseconds(7))),
        "2026-12-13T20:05:09.007Z");
    EXPECT_EQ(log_time_text(system_clock::time_point(sys_days(year{1999} / January / 1))),
              "1999-01-01T00:00:00.000Z");
}

TEST(Log, EveryLineIsOneLineOfUtf8) {
    struct case_ {
        std::string text;
        std::string clean;
    } cases[] = {
        {"update: release 0.3.1", "update: release 0.3.1"},
        {"two\nlines\r\tand a tab\x7f", "two lines  and a tab "},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb2", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb2"},
        {"bad \xff\xc3 cut \xe2\x82", "bad ?? cut ??"},
        {"overlong \xc0\xaf surrogate \xed\xa0\x80", "overlong ?? surrogate ???"},
        {std::string("nul\0in", 6), "nul in"},
    };
    for (const case_& c : cases) EXPECT_EQ(log_clean_text(c.text), c.clean) << c.text;
    EXPECT_EQ(log_clean_text(std::string(log_text_limit + 100, 'x')).size(), log_text_limit);
    // A character is never cut in half at the limit.
    std::string long_text(log_text_limit - 1, 'x');
    long_text += "\xc3\xa9";
    EXPECT_EQ(log_clean_text(long_text), std::string(log_text_limit - 1, 'x'));

    recorder log;
    log_line("start: mode normal\nforged line");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].size(), 24 + 1 + 30u);
    EXPECT_EQ(log.lines[0].substr(24), " start: mode normal forged line");
}

TEST(Log, LinesFromManyThreadsArriveWhole) {
    recorder log;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                log_line("thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(log.lines.size(), 800u);
}

TEST(LogFile, RotatesAndStaysWithinItsBounds) {
    const fs::path folder = scratch::folder("log_rotation") / "logs";
    const log_file_limits limits{1000, 3};
    const std::string line(99, 'a');  // 100 bytes with its line feed
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(append_log_line(folder, line, limits));
    EXPECT_EQ(fs::file_size(folder / "torvale.log"), 1000u);
    EXPECT_FALSE(scratch::exists(folder / "torvale.1.log"));

    ASSERT_TRUE(append_log_line(folder, std::string(99, 'b'), limits));
    EXPECT_EQ(scratch::read(folder / "torvale.log"), std::string(99, 'b') + "\n");
    EXPECT_EQ(fs::file_size(folder / "torvale.1.log"), 1000u);

    for (int i = 0; i < 100; ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "%03d", i);
        ASSERT_TRUE(append_log_line(folder, number + std::string(96, 'c'), limits));
    }
    std::uintmax_t total = 0;
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
        EXPECT_LE(entry.file_size(), limits.file_bytes) << entry.path();
        total += entry.file_size();
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"torvale.1.log", "torvale.2.log", "torvale.log"}));
    EXPECT_LE(total, limits.file_bytes * limits.files);
    // The newest line is last in the current file; the files hold the lines in order.
    const std::string newest = scratch::read(folder / "torvale.log");
    EXPECT_TRUE(newest == "099" + std::string(96, 'c') + "\n");
    EXPECT_EQ(scratch::read(folder / "torvale.1.log").substr(0, 3), "089");
    EXPECT_EQ(scratch::read(folder / "torvale.2.log").substr(0, 3), "079");

    // A line that could never fit is refused rather than written past the bound.
    EXPECT_FALSE(append_log_line(folder, std::string(1000, 'd'), limits));
    EXPECT_LE(fs::file_size(folder / "torvale.log"), limits.file_bytes);
}

// Folders at the older files' names stand for files another program holds: none of them moves.
TEST(LogFile, WhenTheFilesCannotMoveTheLineIsDropped) {
    const fs::path folder = scratch::folder("log_stuck") / "logs";
    const log_file_limits limits{1000, 3};
    scratch::write(folder / "torvale.1.log" / "held", "x");
    scratch::write(folder / "torvale.2.log" / "held", "x");
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(append_log_line(folder, std::string(99, 'a'), limits));
    EXPECT_FALSE(append_log_line(folder, std::string(99, 'b'), limits));
    EXPECT_EQ(scratch::read(folder / "torvale.log").find('b'), std::string::npos);
    EXPECT_EQ(fs::file_size(folder / "torvale.log"), 1000u);
}

TEST(LogFile, TheSinkWritesStampedLinesAndMakesItsFolder) {
    const fs::path folder = scratch::folder("log_sink") / "deeper" / "logs";
    set_log_sink(log_file_sink(folder));
    log_line("start: version 1");
    log_line("update: release 0.3.1");
    set_log_sink({});
    log_line("not written");
    const std::string text = scratch::read(folder / "torvale.log");
    ASSERT_EQ(text.size(), 2 * 25 + 16 + 21 + 2u) << text;
    EXPECT_EQ(text.substr(24, 17), " start: version 1");
    EXPECT_EQ(text.substr(text.size() - 22), "update: release 0.3.1\n");
}

TEST(Log, AddressesLoseTheirCredentialsAndQuery) {
    const struct {
        const char* address;
        const char* logged;
    } cases[] = {
        {"https://www.torvale.net/play/", "https://www.torvale.net/play/"},
        {"https://player:secret@cdn.example/play/", "https://cdn.example/play/"},
        {"http://a:b@c@host:8080/x/", "http://host:8080/x/"},
        {"https://host/play/?token=abc", "https://host/play/"},
        {"https://host/play/#k=1", "https://host/play/"},
        {"https://user@host?x=1", "https://host"},
        // An "@" in the path is not a user part.
        {"https://host/people/@me/", "https://host/people/@me/"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(address_for_log(c.address), c.logged) << c.address;
}
