// What lies at a name the launcher writes or locks may have been planted there: a link to another
// file, a second name of one (a hard link), a fifo. Wine follows Unix links, so this is proven here.
#include "common/file_lock.h"
#include "common/files.h"
#include "common/log_file.h"
#include "scratch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

enum class planted {
    symbolic_link,
    hard_link,
    fifo,
    folder
};

// Plants `kind` at `name`, pointing at (or being another name of) `target` where it can.
void plant(planted kind, const fs::path& name, const fs::path& target) {
    switch (kind) {
    case planted::symbolic_link:
        fs::create_symlink(target, name);
        break;
    case planted::hard_link:
        fs::create_hard_link(target, name);
        break;
    case planted::fifo:
        ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0);
        break;
    case planted::folder:
        fs::create_directory(name);
        break;
    }
}

const planted every_kind[] = {planted::symbolic_link, planted::hard_link, planted::fifo, planted::folder};

}  // namespace

TEST(PlantedNames, AppendingNeverWritesThroughWhatWasPlanted) {
    for (const planted kind : every_kind) {
        const fs::path folder = scratch::folder("planted_append_" + std::to_string(int(kind)));
        scratch::write(folder / "outside", "keep me");
        plant(kind, folder / "torvale.log", folder / "outside");
        EXPECT_EQ(unique_file(open_for_append(folder / "torvale.log")), nullptr) << int(kind);
        EXPECT_FALSE(append_log_line(folder, "a line", {})) << int(kind);
        EXPECT_EQ(scratch::read(folder / "outside"), "keep me") << int(kind);
    }
    // A plain file is appended to.
    const fs::path folder = scratch::folder("planted_append_plain");
    scratch::write(folder / "torvale.log", "first\n");
    ASSERT_TRUE(append_log_line(folder, "second", {}));
    EXPECT_EQ(scratch::read(folder / "torvale.log"), "first\nsecond\n");
}

TEST(PlantedNames, TheLockIsNeverTakenOnWhatWasPlanted) {
    for (const planted kind : every_kind) {
        const fs::path folder = scratch::folder("planted_lock_" + std::to_string(int(kind)));
        scratch::write(folder / "outside", "keep me");
        plant(kind, folder / "torvale.lock", folder / "outside");
        file_lock lock;
        EXPECT_EQ(lock.try_lock(folder / "torvale.lock"), file_lock::result::unavailable) << int(kind);
        EXPECT_FALSE(lock.held());
        EXPECT_EQ(scratch::read(folder / "outside"), "keep me") << int(kind);
    }
}
