// How much more space the player is told to free, and the room the run counts for a file.

#include "launcher/updater/disk_space.h"

#include <gtest/gtest.h>
#include <string>

namespace {

constexpr std::uint64_t mib = std::uint64_t{1} << 20, gib = std::uint64_t{1} << 30;

TEST(DiskSpace, TheShortfallIsRoundedUpToOneDecimalInTheUnitThatFits) {
    const struct {
        std::uint64_t bytes;
        const char* volume;
        const char* words;
    } cases[] = {
        {gib + gib / 5, "C:", "Torvale needs 1.2 GB more free space on C:"},
        {gib, "D:", "Torvale needs 1.0 GB more free space on D:"},
        {gib + 1, "C:", "Torvale needs 1.1 GB more free space on C:"},  // never less than the need
        {300 * mib, "C:", "Torvale needs 300.0 MB more free space on C:"},
        {1, "/mnt/games", "Torvale needs 0.1 MB more free space on /mnt/games"},
        {mib / 2, "", "Torvale needs 0.5 MB more free space"},
        {std::uint64_t{40} * 1024 * gib, "E:", "Torvale needs 40960.0 GB more free space on E:"},
    };
    for (const auto& c : cases) EXPECT_EQ(space_words(c.bytes, c.volume), c.words) << c.bytes;
}

TEST(DiskSpace, AFileTakesWholeAllocationUnits) {
    EXPECT_EQ(disk_use(0), 0u);
    EXPECT_EQ(disk_use(1), 4096u);
    EXPECT_EQ(disk_use(4096), 4096u);
    EXPECT_EQ(disk_use(4097), 8192u);
    EXPECT_EQ(disk_use(UINT64_MAX), UINT64_MAX);
}

}  // namespace
