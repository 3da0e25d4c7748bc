// The launcher swap with real process starts (Windows build, under Wine).

#include "launcher/core/process.h"
#include "launcher/updater/self_update.h"
#include "scratch.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

bool start(const std::filesystem::path& launcher) {
    return start_process(launcher.wstring(), L"");
}

std::wstring wait_for_start(const std::filesystem::path& marker) {
    for (int tries = 0; tries < 200; ++tries) {
        if (scratch::exists(marker)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the stub finish writing
            const std::string bytes = scratch::read(marker);
            return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()),
                                bytes.size() / sizeof(wchar_t));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return L"(never started)";
}

TEST(ReplaceLauncher, StartsTheNewLauncherInItsFolderWithoutArguments) {
    const auto folder = scratch::folder("start").make_preferred();
    const auto launcher = folder / "Torvale.exe";
    scratch::write(launcher, "the old launcher");
    std::filesystem::copy_file(std::filesystem::path(TORVALE_LAUNCHER_STUB), folder / "Torvale.exe.new");
    const std::string stub = scratch::read(folder / "Torvale.exe.new");

    ASSERT_TRUE(swap_launcher(launcher, start));
    EXPECT_EQ(wait_for_start(folder / "started.txt"), L"\"" + launcher.wstring() + L"\" ");
    EXPECT_EQ(scratch::read(launcher), stub);
    EXPECT_EQ(scratch::read(folder / "Torvale.exe.old"), "the old launcher");
    EXPECT_FALSE(scratch::exists(folder / "Torvale.exe.new"));
}

TEST(ReplaceLauncher, AFailedStartOrNoNewLauncherPutsTheOldOneBack) {
    const auto folder = scratch::folder("put_back").make_preferred();
    const auto launcher = folder / "Torvale.exe";
    scratch::write(launcher, "the old launcher");
    scratch::write(folder / "Torvale.exe.new", "not a program at all");

    EXPECT_FALSE(swap_launcher(launcher, start));
    EXPECT_EQ(scratch::read(launcher), "the old launcher");
    EXPECT_FALSE(scratch::exists(folder / "Torvale.exe.new"));
    EXPECT_FALSE(scratch::exists(folder / "Torvale.exe.old"));

    EXPECT_FALSE(swap_launcher(launcher, start));
    EXPECT_EQ(scratch::read(launcher), "the old launcher");
    EXPECT_FALSE(scratch::exists(folder / "Torvale.exe.old"));
}

}  // namespace
