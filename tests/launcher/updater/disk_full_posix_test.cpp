// A game folder on a small volume of its own (a tmpfs the test mounts; root only): a release that
// does not fit is not fetched at all, one whose writes fill the volume anyway keeps what was proven,
// and the run after the player made room finishes it.

#include "common/files.h"
#include "scratch.h"
#include "small_volume_posix.h"
#include "test_release.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using test_release::state;

TEST(DiskFull, AReleaseThatDoesNotFitIsNotFetchedAndTheFigureIsNamed) {
    const auto folder = scratch::folder("full_before");
    const small_volume volume(folder);
    if (!volume.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root): " << volume.why();
    const test_release::release site("full/before/");
    site.put_manifest("{\"windows\":{\"files\":[" +
                      site.publish("a.bin", test_pack::sheet_bytes(400 * 1024, 1), "a.bin") + "," +
                      site.publish("b.bin", test_pack::sheet_bytes(800 * 1024, 2), "b.bin") + "]}}");
    scratch::write(folder / "a.bin", "old");

    const auto result = test_release::run(site.site_base_url(), folder);
    EXPECT_EQ(result.end, update_end::no_space);
    // 1,200 KiB to hold against the 1 MiB the volume has: 180 KiB more (the old a.bin takes 4 KiB of it),
    // said as 0.2 MB.
    EXPECT_EQ(result.messages.back(),
              state("failed", "Torvale needs 0.2 MB more free space on " + folder.string(), 1, 1));
    EXPECT_TRUE(site.requests("a.bin").empty());
    EXPECT_TRUE(site.requests("b.bin").empty());
    EXPECT_EQ(scratch::read(folder / "a.bin"), "old");
}

// The sizes are not listed, so the count before fetching cannot see it coming.
TEST(DiskFull, AVolumeThatFillsUpKeepsTheProvenFilesAndTheNextRunFinishes) {
    const auto folder = scratch::folder("full_during");
    const small_volume volume(folder);
    if (!volume.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root): " << volume.why();
    const test_release::release site("full/during/");
    const std::string small = test_pack::sheet_bytes(300 * 1024, 3),
                      big = test_pack::sheet_bytes(1536 * 1024, 4);
    site.put("releases/small.bin", small);
    site.put("releases/big.bin", big);
    site.put_manifest("{\"windows\":{\"files\":[{\"name\":\"small.bin\",\"sha256\":\"" + sha256_of(small) +
                      "\",\"path\":\"small.bin\"},{\"name\":\"big.bin\",\"sha256\":\"" + sha256_of(big) +
                      "\",\"path\":\"big.bin\"}]}}");
    scratch::write(folder / "small.bin", "old");

    const auto full = test_release::run(site.site_base_url(), folder);
    EXPECT_EQ(full.end, update_end::no_space);
    const std::string words = state("failed", "Torvale needs ", 1, 1);
    const std::string& last = full.messages.back();
    EXPECT_EQ(last.substr(0, words.find("\",\"done\"")), words.substr(0, words.find("\",\"done\""))) << last;
    EXPECT_NE(last.find(" MB more free space on " + folder.string() + "\""), std::string::npos) << last;
    EXPECT_EQ(scratch::read(folder / "small.bin"), "old");
    EXPECT_EQ(scratch::read(folder / "small.bin.new"), small);
    EXPECT_FALSE(scratch::exists(folder / "big.bin.new"));

    ASSERT_TRUE(volume.grow());
    const auto ready = test_release::run(site.site_base_url(), folder);
    EXPECT_EQ(ready.end, update_end::ready);
    EXPECT_EQ(scratch::read(folder / "small.bin"), small);
    EXPECT_EQ(scratch::read(folder / "big.bin"), big);
    EXPECT_EQ(site.requests("releases/small.bin").size(), 1u);
    EXPECT_EQ(site.requests("releases/big.bin").size(), 2u);
}

// A new launcher is fetched in a run of its own, beside the running one: only its size counts.
TEST(DiskFull, ANewLauncherThatDoesNotFitIsNotFetched) {
    const auto folder = scratch::folder("full_launcher");
    const small_volume volume(folder);
    if (!volume.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root): " << volume.why();
    const test_release::release site("full/launcher/");
    const std::string launcher = "MZ" + test_pack::sheet_bytes(1536 * 1024, 5);
    site.put("releases/Torvale.exe", launcher);
    site.put_manifest("{\"windows\":{\"files\":[],\"launcher\":{\"path\":\"Torvale.exe\",\"sha256\":\"" +
                      sha256_of(launcher) + "\",\"size\":" + std::to_string(launcher.size()) + "}}}");
    scratch::write(folder / "Torvale.exe", "MZ running");

    const auto result = test_release::run(site.site_base_url(), folder / "game", folder / "Torvale.exe");
    EXPECT_EQ(result.end, update_end::no_space);
    EXPECT_EQ(result.messages.back(),
              state("failed", "Torvale needs 0.6 MB more free space on " + folder.string(), 1, 1));
    EXPECT_TRUE(site.requests("releases/Torvale.exe").empty());
    EXPECT_FALSE(scratch::exists(folder / "Torvale.exe.new"));
}

}  // namespace
