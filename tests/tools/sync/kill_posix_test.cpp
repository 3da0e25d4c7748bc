// torvale-sync stopped with SIGKILL at a spread of points of a throttled update: every time, the
// game folder holds only whole files of the old or the new release (a file part-written lies only
// under a ".new" name), nothing outside it is touched, and the next run completes the update.
#include "release_fixture.h"
#include "run_tool.h"
#include "test_site.h"
#include "tool_process_posix.h"

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <set>
#include <sys/wait.h>
#include <thread>

namespace {

using fixtures::filler;

const std::filesystem::path sync_tool = TORVALE_SYNC_TOOL;
constexpr int kill_points = 12;

game_release old_release() {
    std::vector<std::string> sheets;
    for (unsigned i = 0; i < 48; ++i) sheets.push_back(filler(16384, i));
    return {"1",
            {{"torvale3d.exe", filler(700000, 1)},
             {"data.bin", filler(100000, 2)},
             {"small.txt", "kept"},
             {"old.cfg", "dropped later"}},
            sheets};
}

// Every file of several sizes changes or appears; a third of the sheets change, some side by side.
game_release new_release() {
    game_release release = old_release();
    release.version = "2";
    release.files["torvale3d.exe"] = filler(720000, 11);
    release.files["data.bin"] = filler(90000, 12);
    release.files["new.dll"] = filler(300000, 13);
    release.files.erase("old.cfg");
    for (unsigned i : {0u, 1u, 2u, 10u, 20u, 21u, 30u, 33u, 40u, 44u, 46u, 47u})
        release.sheets[i] = filler(16384, 100 + i);
    return release;
}

// What may lie in the game folder at any moment: whole files of either release, temporary
// files, and a digest file that tells the truth about the pack.
// Returns whether the kill caught a download in flight (a temporary file was left).
bool expect_only_whole_files(const std::filesystem::path& game, const std::string& when) {
    bool in_flight = false;
    std::map<std::string, std::set<std::string>> allowed;
    for (const game_release& release : {old_release(), new_release()}) {
        for (const auto& [name, bytes] : release.files) allowed[name].insert(sha256_of(bytes));
        allowed["pictures.tpak"].insert(sha256_of(fixtures::pack_of(release.sheets)));
    }
    for (const std::string& name : names_in(game)) {
        const std::string bytes = scratch::read(game / name);
        if (name.ends_with(".new")) {
            in_flight = true;
            EXPECT_TRUE(allowed.count(name.substr(0, name.size() - 4))) << when << ": stray " << name;
        } else if (name == "pictures.sha256") {
            // A digest file that claims a pack the folder does not hold would stop every later run
            // from repairing the pack.
            if (bytes.size() >= 64 && std::filesystem::exists(game / "pictures.tpak")) {
                EXPECT_EQ(bytes.substr(0, 64), sha256_of(scratch::read(game / "pictures.tpak"))) << when;
            }
        } else {
            if (!allowed.count(name)) {
                ADD_FAILURE() << when << ": unexpected file " << name;
                continue;
            }
            EXPECT_TRUE(allowed[name].count(sha256_of(bytes)))
                << when << ": " << name << " is neither release's";
        }
    }
    return in_flight;
}

class KillTest : public ::testing::Test {
protected:
    void SetUp() override {
        work = scratch::folder("kill");
        test_site::clear_files("tools/kill/");
        site = test_site::root() / "tools/kill";
        // Every answer of the throttled site trickles in 32 KiB pieces, 20 ms apart.
        slow_url = test_site::base_url() + "~slow-32768-20/tools/kill/play/";
        fast_url = test_site::url("tools/kill/play/");

        // The old release, brought down once and kept as the starting point of every attempt.
        publish(old_release(), work, site);
        const tool_result first =
            run_tool(sync_tool, {"--site=" + fast_url, "--game=" + path_utf8(work / "old")}, work / "out");
        ASSERT_EQ(first.exit_code, 0) << first.output;
        publish(new_release(), work, site);
    }

    // A sandbox holding the old game and one file beside it that no run may touch.
    void reset_sandbox() {
        std::filesystem::remove_all(work / "sandbox");
        std::filesystem::create_directories(work / "sandbox");
        std::filesystem::copy(work / "old", work / "sandbox/game");
        scratch::write(work / "sandbox/beside.txt", "not the launcher's");
    }

    void expect_sandbox_intact(const std::string& when) {
        EXPECT_EQ(names_in(work / "sandbox"), (std::vector<std::string>{"beside.txt", "game"})) << when;
        EXPECT_EQ(scratch::read(work / "sandbox/beside.txt"), "not the launcher's") << when;
    }

    std::filesystem::path work, site;
    std::string slow_url, fast_url;
};

TEST_F(KillTest, AKilledRunNeverLeavesAHalfWrittenFileAndTheNextRunFinishes) {
    // How long an untouched throttled run takes, so the kills spread over all of its steps.
    reset_sandbox();
    const auto started = std::chrono::steady_clock::now();
    const tool_result whole = run_tool(
        sync_tool, {"--site=" + slow_url, "--game=" + path_utf8(work / "sandbox/game")}, work / "whole.out");
    const auto run_time = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(whole.exit_code, 0) << whole.output;
    ASSERT_GT(run_time, std::chrono::milliseconds(300)) << "the throttle did not slow the run down";

    int caught_in_flight = 0;
    for (int point = 0; point < kill_points; ++point) {
        const auto kill_after = run_time * (point + 0.5) / kill_points;
        const std::string when =
            "killed after " +
            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(kill_after).count()) + " ms";
        reset_sandbox();
        const pid_t pid =
            start_tool(sync_tool, {"--site=" + slow_url, "--game=" + path_utf8(work / "sandbox/game")},
                       work / "killed.out");
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(kill_after);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        expect_sandbox_intact(when);
        caught_in_flight += expect_only_whole_files(work / "sandbox/game", when) ? 1 : 0;

        const tool_result next =
            run_tool(sync_tool, {"--site=" + fast_url, "--game=" + path_utf8(work / "sandbox/game")},
                     work / "next.out");
        EXPECT_EQ(next.exit_code, 0) << when << "\n" << next.output;
        expect_game_holds(work / "sandbox/game", new_release());
        EXPECT_EQ(names_in(work / "sandbox/game"),
                  (std::vector<std::string>{"data.bin", "new.dll", "old.cfg", "pictures.sha256",
                                            "pictures.tpak", "small.txt", "torvale3d.exe"}))
            << when << ": leftovers in the game folder";
        expect_sandbox_intact(when);
    }
    // Many kills must land while bytes are arriving, or the test proves little.
    EXPECT_GE(caught_in_flight, kill_points / 3);
    std::printf(
        "%d of %d kills caught a download in flight; the throttled run takes %lld ms\n", caught_in_flight,
        kill_points,
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(run_time).count()));
}

}  // namespace
