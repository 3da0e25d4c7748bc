/*
 * Exercises the file helpers on real files, each test in a scratch folder named for it alone, so
 * no test builds on another's files. Within a test the order matters: later checks read the state
 * that earlier steps left, such as a lock released or a link replaced. Handles are held in
 * unique_file and closed by reset or by the end of a block before the contents or size are
 * checked, so those checks see the finished file.
 */
#include "common/files.h"

#include "common/file_lock.h"
#include "file_hold.h"
#include "scratch.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

using scratch::read;
using scratch::write;

}  // namespace

TEST(Files, ReplaceFileMovesOverAnExistingFile) {
    const fs::path folder = scratch::folder("replace");
    write(folder / "a.new", "new bytes");
    write(folder / "a", "old");
    EXPECT_TRUE(replace_file(folder / "a.new", folder / "a"));
    EXPECT_EQ(read(folder / "a"), "new bytes");
    EXPECT_FALSE(fs::exists(folder / "a.new"));
    // A missing source has to fail before the destination is touched: "a" must still hold the
    // bytes of the first move.
    EXPECT_FALSE(replace_file(folder / "missing", folder / "a"));
    EXPECT_EQ(read(folder / "a"), "new bytes");
}

TEST(Files, RemoveFileSaysWhetherItRemovedOne) {
    const fs::path folder = scratch::folder("remove");
    write(folder / "a", "x");
    EXPECT_TRUE(remove_file(folder / "a"));
    EXPECT_FALSE(fs::exists(folder / "a"));
    // The second call finds nothing, and that counts as false, the same answer a caller gets when
    // no file was there to begin with.
    EXPECT_FALSE(remove_file(folder / "a"));
}

TEST(Files, OpenFileTakesNamesBeyondAscii) {
    const fs::path folder = scratch::folder("names");
    // The last character, U+1F3B2, needs two UTF-16 units, so a conversion that handles only
    // single units would show here, as would one through a narrow code page.
    const fs::path path = folder / fs::path(u8"Sp\u00e9l \u0416\u5b57 \U0001F3B2.bin");
    unique_file file(open_file(path, "wb"));
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite("abc", 1, 3, file.get()), 3u);
    EXPECT_TRUE(flush_to_disk(file.get()));
    file.reset();
    EXPECT_EQ(read(path), "abc");
    // Mode "wb" creates the file but not its parent folder.
    EXPECT_EQ(open_file(folder / "missing" / "a", "wb"), nullptr);
}

TEST(Files, SeekToReachesBeyondFourGibibytes) {
    const fs::path folder = scratch::folder("seek");
    // This is 4,294,967,301. An offset cut to 32 bits would become 5, leave a file of 6 bytes and
    // fail the size check below.
    const std::uint64_t far = (std::uint64_t{1} << 32) + 5;
    {
        unique_file file(open_file(folder / "sparse", "wb"));
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(seek_to(file.get(), far));
        ASSERT_EQ(std::fputc('z', file.get()), 'z');
    }
    ASSERT_EQ(fs::file_size(folder / "sparse"), far + 1);
    unique_file file(open_file(folder / "sparse", "rb"));
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(seek_to(file.get(), far));
    EXPECT_EQ(std::fgetc(file.get()), 'z');
    // Seeking back lands in the gap that was skipped, not written. It must read as a zero byte,
    // which also differs from the EOF a shorter file would give.
    ASSERT_TRUE(seek_to(file.get(), 7));
    EXPECT_EQ(std::fgetc(file.get()), 0);
}

TEST(Files, AFreshFileIsNeverWrittenThroughWhatLayThere) {
    const fs::path folder = scratch::folder("fresh");
    // The leftover is longer than the new content on purpose: opened without being emptied, the
    // file would read "newonger leftover of an earlier run".
    write(folder / "a.new", "a longer leftover of an earlier run");
    {
        unique_file file(create_fresh_file(folder / "a.new"));
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite("new", 1, 3, file.get()), 3u);
    }
    EXPECT_EQ(read(folder / "a.new"), "new");
    EXPECT_EQ(create_fresh_file(folder / "missing" / "a.new"), nullptr);

    write(folder / "outside", "keep me");
    std::error_code error;
    // The error_code form reports instead of throwing, so a system that refuses symbolic links
    // skips only the rest of this test; the checks above have already run.
    fs::create_symlink(folder / "outside", folder / "b.new", error);
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
    {
        unique_file file(create_fresh_file(folder / "b.new"));
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite("mine", 1, 4, file.get()), 4u);
    }
    // Writing through the link would have changed "outside". The link itself must give way to a
    // plain file of the same name.
    EXPECT_EQ(read(folder / "outside"), "keep me");
    EXPECT_FALSE(fs::is_symlink(folder / "b.new"));
    EXPECT_EQ(read(folder / "b.new"), "mine");
}

TEST(Files, OneHolderOfALockAtATime) {
    const fs::path folder = scratch::folder("lock");
    file_lock first;
    ASSERT_EQ(first.try_lock(folder / "x.lock"), file_lock::result::held);
    file_lock second;
    // Both locks live in one process, so the lock must belong to its holder object. One owned by
    // the process, as POSIX fcntl record locks are, would be granted again here.
    EXPECT_EQ(second.try_lock(folder / "x.lock"), file_lock::result::busy);
    EXPECT_FALSE(second.held());
    // Assigning an empty lock releases what `first` held; the next attempt succeeds only because
    // of it.
    first = file_lock();
    EXPECT_EQ(second.try_lock(folder / "x.lock"), file_lock::result::held);
    EXPECT_EQ(file_lock().try_lock(folder / "missing" / "x.lock"), file_lock::result::unavailable);
}

// What a holder is differs by platform (tests/support/file_hold.h); the answer is the same.
TEST(Files, AHeldFileCannotBeReplacedAFolderNeverAMissingOneAlways) {
    const fs::path folder = scratch::folder("replaceable");
    write(folder / "game.exe", "running");
    EXPECT_EQ(can_replace_file(folder / "game.exe"), replace_check::possible);
    EXPECT_EQ(can_replace_file(folder / "missing.exe"), replace_check::possible);
    fs::create_directories(folder / "a folder");
    EXPECT_EQ(can_replace_file(folder / "a folder"), replace_check::refused);
    {
        const file_hold game(folder / "game.exe");
        // Without a real hold, the in_use answer below would prove nothing.
        ASSERT_TRUE(game.held());
        EXPECT_EQ(can_replace_file(folder / "game.exe"), replace_check::in_use);
    }
    EXPECT_EQ(can_replace_file(folder / "game.exe"), replace_check::possible);
    // The real move confirms the answer "possible", and that asking left the file in place.
    EXPECT_TRUE(replace_file(folder / "game.exe", folder / "moved.exe"));
}

TEST(Files, TheFolderVolumeHasANameAndFreeSpace) {
    const fs::path folder = scratch::folder("volume");
    std::uint64_t free = 0;
    EXPECT_TRUE(free_space(folder, free));
    EXPECT_GT(free, 0u);
    const std::string volume = volume_name(folder);
    // Must stop the test when empty, since back() below needs at least one character.
    ASSERT_FALSE(volume.empty());
    // The volume lies above the folder: the folder's own path begins with it.
    EXPECT_EQ(fs::absolute(folder).string().rfind(volume, 0), 0u) << volume;
    EXPECT_NE(volume.back(), '\\');
}
