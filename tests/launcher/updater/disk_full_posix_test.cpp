// A game folder on a small volume of its own (a tmpfs the test mounts; root only): a release that
// does not fit is not fetched at all, one whose writes fill the volume anyway keeps what was proven,
// and the run after the player made room finishes it.

#include "common/files.h"
#include "scratch.h"
#include "small_volume_posix.h"
#include "test_release.h"

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <thread>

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

// The release fits when the run counts, then something else fills the volume while the big file
// arrives (slowly, so that the filler comes first): the count cannot see it coming.
TEST(DiskFull, AVolumeThatFillsUpKeepsTheProvenFilesAndTheNextRunFinishes) {
    const auto folder = scratch::folder("full_during");
    const small_volume volume(folder);
    if (!volume.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root): " << volume.why();
    const test_release::release site("full/during/");
    const std::string small = test_pack::sheet_bytes(300 * 1024, 3),
                      big = test_pack::sheet_bytes(600 * 1024, 4);
    site.put_manifest("{\"windows\":{\"files\":[" + site.publish("small.bin", small, "small.bin") + "," +
                      site.publish("big.bin", big, "big.bin") + "]}}");
    scratch::write(folder / "small.bin", "old");

    const std::filesystem::path filler = folder / "filler";
    std::thread fill([&] {
        for (int i = 0; i < 2'000 && !std::filesystem::exists(folder / "big.bin.new"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::string block(4'096, 'f');
        const unique_file out(open_file(filler, "wb"));
        while (out && std::fwrite(block.data(), 1, block.size(), out.get()) == block.size() &&
               std::fflush(out.get()) == 0) {}
    });
    const auto full = test_release::run(site.site_base_url("~only=big.bin/~slow-16384-50/"), folder);
    fill.join();
    EXPECT_EQ(full.end, update_end::no_space);
    const std::string words = state("failed", "Torvale needs ", 1, 1);
    const std::string& last = full.messages.back();
    EXPECT_EQ(last.substr(0, words.find("\",\"done\"")), words.substr(0, words.find("\",\"done\""))) << last;
    EXPECT_NE(last.find(" MB more free space on " + folder.string() + "\""), std::string::npos) << last;
    EXPECT_EQ(scratch::read(folder / "small.bin"), "old");
    EXPECT_EQ(scratch::read(folder / "small.bin.new"), small);
    EXPECT_FALSE(scratch::exists(folder / "big.bin.new"));

    std::filesystem::remove(filler);
    const auto ready = test_release::run(site.site_base_url(), folder);
    EXPECT_EQ(ready.end, update_end::ready);
    EXPECT_EQ(scratch::read(folder / "small.bin"), small);
    EXPECT_EQ(scratch::read(folder / "big.bin"), big);
    EXPECT_EQ(site.requests("releases/small.bin").size(), 1u);
    EXPECT_EQ(site.requests("releases/big.bin").size(), 2u);
}

// Without a size listed, each file counts at the cap of an unlisted download: a release that could
// fill the volume is not fetched at all.
TEST(DiskFull, EntriesWithoutASizeCountAtTheCap) {
    const auto folder = scratch::folder("full_unsized");
    const small_volume volume(folder);
    if (!volume.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root): " << volume.why();
    const test_release::release site("full/unsized/");
    const std::string small = test_pack::sheet_bytes(100 * 1024, 5);
    site.put("releases/small.bin", small);
    site.put_manifest("{\"windows\":{\"files\":[{\"name\":\"small.bin\",\"sha256\":\"" + sha256_of(small) +
                      "\",\"path\":\"small.bin\"}]}}");
    const auto result = test_release::run(site.site_base_url(), folder);
    EXPECT_EQ(result.end, update_end::no_space);
    EXPECT_NE(result.messages.back().find("Torvale needs 6"), std::string::npos) << result.messages.back();
    EXPECT_TRUE(site.requests("releases/small.bin").empty());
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
