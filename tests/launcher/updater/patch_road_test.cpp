// A changed file rebuilt from the player's copy and a published patch: taken when the copy's digest
// is the patch's "from", and every fault of the patch falling back to chunks, then to the whole file.

#include "launcher/updater/file_road.h"
#include "launcher/updater/manifest.h"
#include "launcher/updater/retry.h"
#include "launcher/updater/sync.h"
#include "log_capture.h"
#include "patch_bytes.h"
#include "recorded_retry.h"
#include "scratch.h"
#include "test_release.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using patch_bytes::noise;

std::string patch_of(const std::string& from, const std::string& to) {
    return patch_bytes::patch_of(from, to, 21);
}

// A recompiled file: a little changed everywhere, so chunks keep almost nothing.
const std::string old_file = noise(600'000, 1);
const std::string new_file = [] {
    std::string next = old_file;
    for (std::size_t at = 1'000; at < next.size(); at += 9'001) next[at] ^= 0x5a;
    return next;
}();

// The file's entry with a "patches" member of one patch.
std::string with_patch(std::string entry, const std::string& from, std::uint64_t size,
                       const std::string& sha256) {
    entry.pop_back();
    return entry + ",\"patches\":[{\"from\":\"" + from +
           "\",\"path\":\"p/game.patch\",\"size\":" + std::to_string(size) + ",\"sha256\":\"" + sha256 +
           "\"}]}";
}

json_value manifest_of(const std::string& file) {
    json_value manifest;
    EXPECT_TRUE(parse_manifest("{\"windows\":{\"files\":[" + file + "]}}", manifest));
    return manifest;
}

struct road_case {
    const char* name;
    std::string served;         // the patch's bytes on the site
    std::string listed_digest;  // "": the digest of `served`
    std::string from;           // "": the old file's digest
    std::int64_t size_off = 0;  // added to the listed size
    bool chunked = true;        // the entry lists a chunk index
    const char* road;           // the road the file comes by
    const char* reason;         // why the patch was left, in the log ("": it was not)
};

TEST(PatchRoad, APatchFromTheCopyIsTakenAndEveryFaultFallsBackToChunksThenTheWholeFile) {
    const std::string good = patch_of(old_file, new_file);
    ASSERT_FALSE(good.empty());
    ASSERT_LT(good.size(), new_file.size() / 20);
    std::string corrupt = good;
    corrupt[corrupt.size() / 2] ^= 0x10;
    // A frame header asking for a 1 GiB window (window byte 0xA0).
    const std::string wide = std::string("\x28\xb5\x2f\xfd\x00\xa0", 6) + good.substr(6);
    const std::vector<road_case> cases = {
        {"applied", good, "", "", 0, true, "patch", ""},
        {"proven wrong by its digest", good, sha256_of("another patch"), "", 0, true, "chunks",
         "digest mismatch"},
        {"for another from", good, "", sha256_of("another copy"), 0, true, "chunks", ""},
        {"corrupt", corrupt, "", "", 0, true, "chunks", "cannot be decoded"},
        {"a window over the limit", wide, "", "", 0, true, "chunks", "above the 512 MiB"},
        {"longer than listed", good, "", "", -10, true, "chunks", "more than the manifest lists"},
        {"corrupt, no index", corrupt, "", "", 0, false, "whole", "cannot be decoded"},
    };
    for (const road_case& c : cases) {
        SCOPED_TRACE(c.name);
        const test_release::release site(std::string("patches/road/") + std::to_string(&c - cases.data()) +
                                         "/");
        const std::string entry = c.chunked ? site.publish_chunked("game.exe", new_file, "r/game.exe")
                                            : site.publish("game.exe", new_file, "r/game.exe");
        site.put("releases/p/game.patch", c.served);
        const json_value manifest = manifest_of(
            with_patch(entry, c.from.empty() ? sha256_of(old_file) : c.from,
                       static_cast<std::uint64_t>(static_cast<std::int64_t>(c.served.size()) + c.size_off),
                       c.listed_digest.empty() ? sha256_of(c.served) : c.listed_digest));
        const auto folder = scratch::folder("patch_road");
        scratch::write(folder / "game.exe", old_file);
        const log_capture log;

        const sync_result result =
            sync_game_files(site.site_base_url(), manifest, folder, {}, single_attempt());
        EXPECT_EQ(result.end, sync_end::current) << log.all();
        EXPECT_TRUE(scratch::read(folder / "game.exe") == new_file);
        EXPECT_FALSE(scratch::exists(folder / "game.exe.new"));
        EXPECT_FALSE(scratch::exists(folder / "game.exe.patch.new")) << "the fetched patch is removed";
        ASSERT_EQ(result.fetched.size(), 1u);
        EXPECT_EQ(result.fetched[0].road, c.road);
        const bool patch_taken = std::string(c.road) == "patch";
        EXPECT_EQ(site.requests("releases/p/").size(), c.from.empty() ? 1u : 0u);
        if (patch_taken) {
            EXPECT_TRUE(site.requests("releases/r/").empty());
            EXPECT_TRUE(site.requests("releases/chunks/").empty()) << "no index for a patched file";
            EXPECT_EQ(site.bytes_sent(), good.size());
            EXPECT_EQ(result.fetched[0].bytes, good.size());
            EXPECT_TRUE(log.has("update: game.exe fetched by patch, " + std::to_string(good.size())))
                << log.all();
        } else {
            EXPECT_FALSE(site.requests("releases/r/").empty());
        }
        if (*c.reason) {
            EXPECT_TRUE(log.has("game.exe cannot be made from its patch")) << log.all();
            EXPECT_TRUE(log.has(c.reason)) << log.all();
        }
    }
}

// The bar's total is the patch's size when the patch road is taken, and grows by the road taken
// after a patch that failed.
TEST(PatchRoad, TheBarCountsThePatchAndWhatAFallbackFetches) {
    const std::string good = patch_of(old_file, new_file);
    for (const bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "broken" : "good");
        const test_release::release site(std::string("patches/bar/") + (broken ? "b/" : "g/"));
        const std::string entry = site.publish("game.exe", new_file, "r/game.exe");
        const std::string served = broken ? good.substr(0, good.size() - 50) : good;
        site.put("releases/p/game.patch", served);
        const json_value manifest =
            manifest_of(with_patch(entry, sha256_of(old_file), served.size(), sha256_of(served)));
        const auto folder = scratch::folder("patch_bar");
        scratch::write(folder / "game.exe", old_file);
        std::uint64_t total = 0;
        EXPECT_EQ(sync_game_files(
                      site.site_base_url(), manifest, folder,
                      [&total](const char*, std::uint64_t, std::uint64_t all) { total = all; },
                      single_attempt())
                      .end,
                  sync_end::current);
        EXPECT_EQ(total, served.size() + (broken ? new_file.size() : 0));
    }
}

// A busy answer to the patch is waited out like any other: the file still comes by its patch.
TEST(PatchRoad, ABusyPatchIsAskedAgainRatherThanLeft) {
    const test_release::release site("patches/busy/");
    const std::string good = patch_of(old_file, new_file);
    site.put("releases/p/game.patch", good);
    const json_value manifest =
        manifest_of(with_patch(site.publish_chunked("game.exe", new_file, "r/game.exe"), sha256_of(old_file),
                               good.size(), sha256_of(good)));
    const auto folder = scratch::folder("patch_busy");
    scratch::write(folder / "game.exe", old_file);
    recorded_retry retry;
    const log_capture log;

    const sync_result result =
        sync_game_files(site.site_base_url("~503x1/"), manifest, folder, {}, retry.rule);

    EXPECT_EQ(result.end, sync_end::current) << log.all();
    EXPECT_TRUE(scratch::read(folder / "game.exe") == new_file);
    ASSERT_EQ(result.fetched.size(), 1u);
    EXPECT_EQ(result.fetched[0].road, std::string("patch")) << log.all();
    EXPECT_EQ(retry.waits, std::vector<std::uint32_t>{1'000});
    EXPECT_TRUE(site.requests("releases/r/").empty()) << "no chunk of the file was fetched";
}

// The copy changes between the check that picked the patch and the patch's use: the rebuilt file
// is refused by its digest, and the file is made from chunks of the copy as it now is.
TEST(PatchRoad, ACopyChangedAfterTheCheckFallsBackToChunks) {
    const test_release::release site("patches/changed/");
    const std::string good = patch_of(old_file, new_file);
    site.put("releases/p/game.patch", good);
    const json_value manifest =
        manifest_of(with_patch(site.publish_chunked("game.exe", new_file, "r/game.exe"), sha256_of(old_file),
                               good.size(), sha256_of(good)));
    const file_entry file = listed_files(manifest).front();
    const auto folder = scratch::folder("patch_changed");
    scratch::write(folder / "game.exe", old_file);
    const std::string releases = site.site_base_url() + "releases/";

    file_road road = plan_road(releases, file, folder / "game.exe", single_attempt(), sha256_of(old_file));
    ASSERT_TRUE(road.patch);
    EXPECT_EQ(road.to_fetch, good.size());
    std::string changed = old_file;
    changed[300'000] ^= 1;
    scratch::write(folder / "game.exe", changed);
    const log_capture log;
    progress_record progress;
    EXPECT_EQ(fetch_by_road(releases, file, folder / "game.exe", road, progress), road_end::done);

    EXPECT_TRUE(scratch::read(folder / "game.exe.new") == new_file);
    EXPECT_EQ(road.taken, road_kind::chunks);
    EXPECT_FALSE(road.patch) << "a retry does not take the patch again";
    EXPECT_TRUE(log.has("cannot be made from its patch")) << log.all();
}

}  // namespace
