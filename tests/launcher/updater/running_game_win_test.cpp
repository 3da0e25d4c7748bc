// The game's executable replaced while the game still runs (Windows, and Wine, refuse to move a
// file over a running program's image): the run waits its bounded time, names the file and keeps
// the fetched one; once the game has ended, Try again (the next run) finishes the commit without
// fetching again.

#include "common/files.h"
#include "launcher/updater/release_commit.h"
#include "scratch.h"
#include "test_release.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <string>

namespace {

using test_release::state;

struct process_owner {
    PROCESS_INFORMATION info{};
    ~process_owner() {
        if (info.hProcess != nullptr) CloseHandle(info.hProcess);
        if (info.hThread != nullptr) CloseHandle(info.hThread);
    }
};

TEST(RunningGame, ItsExecutableIsNamedThenReplacedOnceItEnds) {
    const test_release::release site("running/");
    const std::string new_game = "MZ the new game";
    site.put_manifest("{\"windows\":{\"files\":[" +
                      site.publish("torvale3d.exe", new_game, "v2/torvale3d.exe") + "]}}");
    const auto folder = scratch::folder("running");
    const auto game = folder / "torvale3d.exe";
    ASSERT_TRUE(std::filesystem::copy_file(TORVALE_STAY_RUNNING, game));
    const std::string old_game = scratch::read(game);

    process_owner running;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring command = L"\"" + game.wstring() + L"\"";
    ASSERT_TRUE(CreateProcessW(game.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               folder.c_str(), &startup, &running.info));
    for (int waited = 0; can_replace_file(game) != replace_check::in_use && waited < 10'000; waited += 50)
        Sleep(50);
    ASSERT_EQ(can_replace_file(game), replace_check::in_use) << "the stand-in game never held its file";

    const replace_wait saved = commit_replace_wait;
    commit_replace_wait = {2, 100};
    const auto held = test_release::run(site.site_base_url(), folder);
    EXPECT_EQ(held.end, update_end::files_in_use);
    EXPECT_EQ(held.messages.back(),
              state("failed", "torvale3d.exe is in use. Close Torvale to finish the update", 1, 1));
    EXPECT_EQ(scratch::read(game), old_game);
    EXPECT_EQ(scratch::read(folder / "torvale3d.exe.new"), new_game);

    scratch::write(folder / "let-go", "");
    EXPECT_EQ(WaitForSingleObject(running.info.hProcess, 20'000), WAIT_OBJECT_0);
    const auto again = test_release::run(site.site_base_url(), folder);
    commit_replace_wait = saved;
    EXPECT_EQ(again.end, update_end::ready);
    EXPECT_EQ(scratch::read(game), new_game);
    EXPECT_EQ(site.requests("releases/v2/").size(), 1u);
}

}  // namespace
