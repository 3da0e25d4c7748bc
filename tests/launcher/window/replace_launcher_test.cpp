// The launcher swap with real process starts (Windows build, under Wine).

#include "common/text.h"
#include "digest.h"
#include "launcher/core/process.h"
#include "launcher/updater/self_update.h"
#include "scratch.h"
#include "start_record.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

bool start(const std::filesystem::path& launcher) {
    // The empty second argument is why the command line expected below ends right after the quoted
    // path and one space.
    return start_process(launcher.wstring(), L"");
}

std::string utf8(const std::wstring& text) {
    return wide_to_utf8(to_u16string(text));
}

TEST(ReplaceLauncher, StartsTheNewLauncherInItsFolderWithoutArguments) {
    // Backslashes throughout, since the recorded command line and folder are compared with these
    // paths as exact text.
    const auto folder = scratch::folder("start").make_preferred();
    const auto launcher = folder / "Torvale.exe";
    scratch::write(launcher, "the old launcher");
    std::filesystem::copy_file(start_record::program(), folder / "Torvale.exe.new");
    // Read before the swap, because the .new name is gone afterwards; these bytes give both the
    // digest to pass and the content expected under the launcher's name.
    const std::string stub = scratch::read(folder / "Torvale.exe.new");

    ASSERT_TRUE(swap_launcher(launcher, sha256_of(stub), start));
    // The command line, then the folder it was started in.
    EXPECT_EQ(start_record::wait_in(folder),
              utf8(L"\"" + launcher.wstring() + L"\" ") + "\n" + utf8(folder.wstring()) + "\n");
    EXPECT_EQ(scratch::read(launcher), stub);
    EXPECT_EQ(scratch::read(folder / "Torvale.exe.old"), "the old launcher");
    EXPECT_FALSE(scratch::exists(folder / "Torvale.exe.new"));
}

TEST(ReplaceLauncher, AFailedStartOrNoNewLauncherPutsTheOldOneBack) {
    const auto folder = scratch::folder("put_back").make_preferred();
    const auto launcher = folder / "Torvale.exe";
    scratch::write(launcher, "the old launcher");
    scratch::write(folder / "Torvale.exe.new", "not a program at all");

    // The digest is that of the planted text, so a mismatch can't explain the false result:
    // Windows can't start plain text as a program.
    EXPECT_FALSE(swap_launcher(launcher, sha256_of("not a program at all"), start));
    EXPECT_EQ(scratch::read(launcher), "the old launcher");
    EXPECT_FALSE(scratch::exists(folder / "Torvale.exe.new"));
    EXPECT_FALSE(scratch::exists(folder / "Torvale.exe.old"));

    // The first call left no .new file, so this same call covers the case with nothing to swap in.
    EXPECT_FALSE(swap_launcher(launcher, sha256_of("not a program at all"), start));
    EXPECT_EQ(scratch::read(launcher), "the old launcher");
    EXPECT_FALSE(scratch::exists(folder / "Torvale.exe.old"));
}

}  // namespace
