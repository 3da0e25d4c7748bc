// A changed file made from chunks: what is kept, what is fetched and how, every surprise falling
// back to the whole download, and a cut transfer going on in the next run.

#include "launcher/updater/file_road.h"
#include "launcher/updater/manifest.h"
#include "launcher/updater/retry.h"
#include "launcher/updater/sync.h"
#include "log_capture.h"
#include "recorded_retry.h"
#include "scratch.h"
#include "test_release.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

// Each test publishes one file on its own site path, puts a differing or equal copy in a scratch
// folder, and runs sync_game_files over both. It then checks two things: the bytes left on disk,
// and the requests the site recorded, since a whole download would also end with the right bytes.
// One test calls plan_road and fetch_by_road itself, to change the local copy between the two. All
// but the last test pass single_attempt(), so a request asked again cannot blur the counts; the
// last one passes a recording rule to see the waits.
constexpr std::size_t file_size = 600'000;
// The largest chunk the 16 KiB average allows: the most a cut may cost.
constexpr std::uint64_t largest_chunk = 64 * 1024;

// Wraps one or more file entries in the smallest manifest these tests need. The parse check does
// not stop the test, so after a malformed entry the caller still goes on with whatever manifest
// was filled in.
json_value manifest_of(const std::string& files) {
    json_value manifest;
    EXPECT_TRUE(parse_manifest("{\"windows\":{\"files\":[" + files + "]}}", manifest));
    return manifest;
}

using test_release::missing_bytes;

// Must give the same bytes at every call: tests write it to disk once and call it again later to
// compare. Another second argument to sheet_bytes gives the unlike content that the tests use for
// files with nothing in common.
std::string old_bytes() {
    return test_pack::sheet_bytes(file_size, 1);
}

// Puts 20 bytes where 100 stood, so the result is 599'920 bytes long and everything behind the
// change sits 80 bytes nearer the front. Chunks there can be kept only if they are found by
// content and not by offset.
std::string changed_bytes() {
    const std::string old = old_bytes();
    return old.substr(0, 200'000) + "twenty changed lines" + old.substr(200'100);
}

// The requests for the published file itself, not its index.
std::vector<test_site::request> file_requests(const test_release::release& site, const std::string& path) {
    // The index is served below "releases/chunks/", so a path such as "r/data.bin" does not match
    // it. Callers read the last element as the latest request.
    return site.requests("releases/" + path);
}

// local is what the player's folder holds before the run, published is what the site offers and
// the run must end with.
struct kept_case {
    const char* name;
    std::string local;
    std::string published;
};

TEST(ChunkRoad, KeepsTheChunksHeldAndFetchesOnlyTheRestInMergedRanges) {
    // The same expectations run over four pairs of files, from nothing missing to everything
    // missing. What must be fetched is computed from the two contents by missing_bytes, so no byte
    // count is written down here.
    const std::string old = old_bytes();
    const chunk_index cut = chunk_bytes(old, chunk_parameters_for_size(old.size()));
    std::uint64_t boundary = 0;
    // Adds up all chunks but the last three, so the "all kept" file ends exactly on a cut of the
    // old one. Ending inside a chunk would leave a tail that the old file does not hold as a
    // chunk, and something would have to be fetched. Writing i + 3 on the left keeps the unsigned
    // size from wrapping below zero when there are fewer than three chunks.
    for (std::size_t i = 0; i + 3 < cut.chunks.size(); ++i) boundary += cut.chunks[i].length;
    // In the "shifted" row the first half moves by 20 bytes and the second by 35, so blocks cut at
    // fixed offsets would match nowhere.
    const std::vector<kept_case> cases = {
        {"all kept", old, old.substr(0, boundary)},
        {"none kept", test_pack::sheet_bytes(file_size, 2), old},
        {"shifted", old,
         "a few bytes in front" + old.substr(0, 300'000) + "and some inside" + old.substr(300'000)},
        {"twenty lines", old, changed_bytes()},
    };
    for (const kept_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's index in the path gives each case its own place on the site, so that the
        // request counts below belong to this case alone.
        const test_release::release site(std::string("chunks/kept/") + std::to_string(&c - cases.data()) +
                                         "/");
        const json_value manifest = manifest_of(site.publish_chunked("data.bin", c.published, "r/data.bin"));
        const auto folder = scratch::folder("kept");
        scratch::write(folder / "data.bin", c.local);
        const log_capture log;

        EXPECT_EQ(sync_game_files(site.site_base_url(), manifest, folder, {}, single_attempt()).end,
                  sync_end::current);
        EXPECT_EQ(scratch::read(folder / "data.bin"), c.published);
        EXPECT_FALSE(scratch::exists(folder / "data.bin.new"));
        // Needed even where nothing is kept: a silent fall back to the whole download would leave
        // the same bytes on disk.
        EXPECT_TRUE(log.has("update: data.bin from chunks: ")) << log.all();

        // The sum over all ranges must equal the missing bytes exactly. More would mean that held
        // chunks were fetched along with their neighbours, less that a gap was filled from
        // somewhere else. Status 206 shows that the site answered the range and did not send the
        // whole file.
        const std::uint64_t missing = missing_bytes(c.local, c.published);
        std::uint64_t sent = 0;
        for (const test_site::request& request : file_requests(site, "r/data.bin")) {
            EXPECT_EQ(request.status, 206);
            EXPECT_EQ(request.range.find(','), std::string::npos) << "never several ranges in one request";
            sent += request.bytes;
        }
        EXPECT_EQ(sent, missing);
        EXPECT_EQ(site.requests("releases/chunks/").size(), 1u);
        // Neighbouring missing chunks share a request: a file all new takes one.
        if (c.local != old) {
            // Only the "none kept" case gets here. Its 600'000 bytes make at least ten chunks of
            // at most 65'536 bytes, yet one request must bring them all.
            EXPECT_EQ(file_requests(site, "r/data.bin").size(), 1u);
        }
        if (missing == 0) {
            EXPECT_TRUE(file_requests(site, "r/data.bin").empty());
        }
    }
}

// The fault comes from one of two sides: behaviours makes the site answer wrongly, while the two
// flags make the manifest disagree with an index that is served as it is. reason is the text the
// log must hold.
struct surprise_case {
    const char* name;
    const char* behaviours;
    const char* reason;
    bool index_digest_wrong = false;
    bool index_longer_than_listed = false;
};

TEST(ChunkRoad, EverySurpriseFallsBackToTheWholeDownloadOfThatFile) {
    const std::vector<surprise_case> cases = {
        {"a chunk served wrong", "~rangewrong/", "a fetched chunk does not match its index"},
        {"200 for a range", "~norange/", "HTTP 200"},
        {"index digest wrong", "", "the chunk index does not match its digest", true},
        {"index longer than listed", "", "the site sends more than the manifest lists", false, true},
    };
    const std::string published = changed_bytes();
    for (const surprise_case& c : cases) {
        SCOPED_TRACE(c.name);
        const test_release::release site(std::string("chunks/surprise/") + std::to_string(&c - cases.data()) +
                                         "/");
        // The index, the file and the entry are put up one by one here instead of through
        // publish_chunked, because the entry has to be able to list a size or digest that the
        // served index does not have.
        const std::string index = test_release::index_of(published);
        site.put("releases/chunks/" + sha256_of(published), index);
        site.put("releases/r/data.bin", published);
        const json_value manifest = manifest_of(test_release::chunked_json(
            "data.bin", published, "r/data.bin", index.size() - (c.index_longer_than_listed ? 36 : 0),
            c.index_digest_wrong ? sha256_of("another index") : sha256_of(index)));
        const auto folder = scratch::folder("surprise");
        scratch::write(folder / "data.bin", old_bytes());
        const log_capture log;

        EXPECT_EQ(
            sync_game_files(site.site_base_url(c.behaviours), manifest, folder, {}, single_attempt()).end,
            sync_end::current);
        EXPECT_EQ(scratch::read(folder / "data.bin"), published);
        // Ties the fallback to the fault of this row. Without it, a row would pass when some other
        // failure had led to the whole download.
        EXPECT_TRUE(log.has(c.reason)) << log.all();
        const std::vector<test_site::request> requests = file_requests(site, "r/data.bin");
        // Stops the test here when nothing was requested, because back() on an empty vector is
        // undefined.
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().range, "") << "the last request is the whole file";
        EXPECT_EQ(requests.back().bytes, published.size());
    }
}

TEST(ChunkRoad, ALocalCopyChangedWhileReadFallsBackToTheWholeDownload) {
    const test_release::release site("chunks/changed/");
    const std::string published = changed_bytes();
    const json_value manifest = manifest_of(site.publish_chunked("data.bin", published, "r/data.bin"));
    const file_entry file = listed_files(manifest).front();
    const auto folder = scratch::folder("changed");
    scratch::write(folder / "data.bin", old_bytes());
    const std::string releases = site.site_base_url() + "releases/";

    // The plan is made while the old copy is still on disk, so it counts on chunks that the next
    // write takes away. If no chunk plan came out, there would be nothing to fall back from, hence
    // the ASSERT.
    file_road road = plan_road(releases, file, folder / "data.bin", single_attempt(), "");
    ASSERT_TRUE(road.chunks);
    scratch::write(folder / "data.bin", test_pack::sheet_bytes(file_size, 3));
    const log_capture log;
    progress_record progress;
    EXPECT_EQ(fetch_by_road(releases, file, folder / "data.bin", road, progress), road_end::done);

    // The result is read from the ".new" file, since fetch_by_road is called alone here and the
    // step that puts the file in its place is not part of it.
    EXPECT_EQ(scratch::read(folder / "data.bin.new"), published);
    EXPECT_TRUE(log.has("the local copy changed while it was read")) << log.all();
    EXPECT_EQ(file_requests(site, "r/data.bin").back().range, "");
    EXPECT_EQ(progress.total, published.size()) << "the whole download counts into the bar";
}

// The progress bar's total is what will really be fetched: the index and the missing chunks.
TEST(ChunkRoad, TheBarCountsTheIndexAndTheMissingChunks) {
    const test_release::release site("chunks/bar/");
    const std::string published = changed_bytes();
    const json_value manifest = manifest_of(site.publish_chunked("data.bin", published, "r/data.bin"));
    const auto folder = scratch::folder("bar");
    scratch::write(folder / "data.bin", old_bytes());
    // Keeps the total of every progress call. The last one is compared, as the earlier ones may
    // come before the plan is complete.
    std::vector<std::uint64_t> totals;
    EXPECT_EQ(sync_game_files(
                  site.site_base_url(), manifest, folder,
                  [&totals](const char*, std::uint64_t, std::uint64_t total) { totals.push_back(total); },
                  single_attempt())
                  .end,
              sync_end::current);
    ASSERT_FALSE(totals.empty());
    EXPECT_EQ(totals.back(),
              test_release::index_of(published).size() + missing_bytes(old_bytes(), published));
    // Guards against a correct sum that saves nothing: for 599'920 published bytes the total must
    // stay below 149'980.
    EXPECT_LT(totals.back(), published.size() / 4);
}

// indexed chooses between a file published with a chunk index and one that can only be fetched
// whole; the two keep and resume differently.
struct cut_case {
    const char* name;
    bool indexed;
    double at;  // where the site cuts, as a share of the file
};

// A cut transfer leaves only what was proven; the next run goes on from there, and both runs
// together bring little more than one run that was never cut.
TEST(ChunkRoad, ACutTransferGoesOnInTheNextRun) {
    const std::vector<cut_case> cases = {
        {"indexed, early", true, 0.1},   {"indexed, half way", true, 0.5}, {"indexed, late", true, 0.9},
        {"whole, half way", false, 0.5}, {"whole, late", false, 0.9},
    };
    // Shares no content with the old copy, so the whole file is missing and comes as one range
    // from byte 0. That is why the bytes kept after the cut can be compared with a plain prefix.
    const std::string published = test_pack::sheet_bytes(file_size, 4);
    const std::string index = test_release::index_of(published);
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.name);
        const test_release::release site(std::string("chunks/cut/") + std::to_string(&c - cases.data()) +
                                         "/");
        const json_value manifest =
            manifest_of(c.indexed ? site.publish_chunked("data.bin", published, "r/data.bin")
                                  : site.publish("data.bin", published, "r/data.bin"));
        const auto folder = scratch::folder("cut");
        scratch::write(folder / "data.bin", old_bytes());
        const auto cut_at = static_cast<std::uint64_t>(c.at * file_size);

        EXPECT_EQ(sync_game_files(site.site_base_url("~cutat-" + std::to_string(cut_at) + "/"), manifest,
                                  folder, {}, single_attempt())
                      .end,
                  sync_end::files_failed);
        const std::string kept = scratch::read(folder / "data.bin.new");
        // A whole download must keep exactly what arrived, so both bounds meet at cut_at. An
        // indexed one may drop the unfinished chunk, which cannot be checked until it is complete:
        // cut at 300'000, it keeps between 234'464 and 300'000 bytes. Cut at 60'000, less than the
        // largest chunk, it may keep nothing.
        EXPECT_EQ(kept, published.substr(0, kept.size())) << "only proven bytes stay";
        EXPECT_LE(kept.size(), cut_at);
        EXPECT_GE(kept.size() + (c.indexed ? largest_chunk : 0), cut_at);
        // The playable copy stays untouched until the new file is complete.
        EXPECT_EQ(scratch::read(folder / "data.bin"), old_bytes());

        const std::size_t first_run = site.requests().size();
        EXPECT_EQ(sync_game_files(site.site_base_url(), manifest, folder, {}, single_attempt()).end,
                  sync_end::current);
        EXPECT_EQ(scratch::read(folder / "data.bin"), published);
        const std::vector<test_site::request> requests = file_requests(site, "r/data.bin");
        // The indexed run knows the end of its range and names it, such as 599999; the whole
        // download leaves the end open.
        EXPECT_EQ(requests.back().range, "bytes=" + std::to_string(kept.size()) + "-" +
                                             (c.indexed ? std::to_string(file_size - 1) : std::string()));
        // The indexed run asks for the index again and then for one range, the other for the rest
        // of the file alone.
        EXPECT_EQ(site.requests().size() - first_run, c.indexed ? 2u : 1u);
        const std::uint64_t uninterrupted = published.size() + (c.indexed ? index.size() : 0);
        // What a cut may cost: with an index, a second copy of the index and at most one chunk
        // sent twice; without one, not a single extra byte.
        EXPECT_LE(site.bytes_sent(), uninterrupted + (c.indexed ? index.size() + largest_chunk : 0));
    }
}

struct stale_case {
    const char* name;
    bool indexed;
    const char* last_requests;  // the ranges of the file's requests, "|" between them
};

// A ".new" of another release costs at most one whole download, never a loop.
TEST(ChunkRoad, ANewFileFromAnotherReleaseCostsAtMostOneWholeDownload) {
    // With an index, the stale bytes match no chunk, so one range brings the whole file. Without
    // one, the run goes on from byte 300'000, the result is not the listed file, and a second
    // request starts over; that request has an empty range, which is why the text ends in "|".
    const std::vector<stale_case> cases = {
        {"indexed", true, "bytes=0-599999"},
        {"whole", false, "bytes=300000-|"},
    };
    const std::string published = test_pack::sheet_bytes(file_size, 5);
    for (const stale_case& c : cases) {
        SCOPED_TRACE(c.name);
        const test_release::release site(std::string("chunks/stale/") + std::to_string(&c - cases.data()) +
                                         "/");
        const json_value manifest =
            manifest_of(c.indexed ? site.publish_chunked("data.bin", published, "r/data.bin")
                                  : site.publish("data.bin", published, "r/data.bin"));
        const auto folder = scratch::folder("stale");
        // Unlike both the published file and the ".new", so no chunk can come from the local copy
        // and blur the ranges expected.
        scratch::write(folder / "data.bin", test_pack::sheet_bytes(file_size, 6));
        scratch::write(folder / "data.bin.new", test_pack::sheet_bytes(file_size / 2, 7));

        EXPECT_EQ(sync_game_files(site.site_base_url(), manifest, folder, {}, single_attempt()).end,
                  sync_end::current);
        EXPECT_EQ(scratch::read(folder / "data.bin"), published);
        std::string ranges;
        for (const test_site::request& request : file_requests(site, "r/data.bin"))
            ranges += (ranges.empty() ? "" : "|") + request.range;
        EXPECT_EQ(ranges, c.last_requests);
    }
}

// Checks both directions: the file behind the link keeps its bytes, and no request goes on from
// its length, which would show that it was read.
TEST(ChunkRoad, ANewFileThatIsALinkIsNeverReadOrWrittenThrough) {
    const std::string published = test_pack::sheet_bytes(file_size, 8);
    for (const bool indexed : {true, false}) {
        SCOPED_TRACE(indexed ? "indexed" : "whole");
        const test_release::release site(std::string("chunks/link/") + (indexed ? "i/" : "w/"));
        const json_value manifest =
            manifest_of(indexed ? site.publish_chunked("data.bin", published, "r/data.bin")
                                : site.publish("data.bin", published, "r/data.bin"));
        const auto base = scratch::folder("link");
        const auto folder = base / "game";
        std::filesystem::create_directories(folder);
        scratch::write(folder / "data.bin", old_bytes());
        // The start of the wanted file: a launcher that followed the link would go on from it.
        const std::string outside = published.substr(0, file_size / 2);
        scratch::write(base / "outside.bin", outside);
        // The overload with an error code does not throw where the system refuses links. The skip
        // then leaves the whole test, not just this round of the loop.
        std::error_code error;
        std::filesystem::create_symlink(base / "outside.bin", folder / "data.bin.new", error);
        if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();

        EXPECT_EQ(sync_game_files(site.site_base_url(), manifest, folder, {}, single_attempt()).end,
                  sync_end::current);
        EXPECT_EQ(scratch::read(base / "outside.bin"), outside);
        EXPECT_EQ(scratch::read(folder / "data.bin"), published);
        // Following the link would show as a range from byte 300'000. Starting at 0 is right for
        // both kinds: an empty range for the whole file, or a range that begins at its first byte.
        for (const test_site::request& request : file_requests(site, "r/data.bin"))
            EXPECT_TRUE(request.range.empty() || request.range.starts_with("bytes=0-")) << request.range;
    }
}

}  // namespace

// A busy site is waited for, not given up on: the index and the range are asked again, and the file
// still comes from chunks rather than whole.
TEST(ChunkRoad, ABusyIndexAndRangeAreAskedAgainOnTheChunkRoad) {
    const test_release::release site("chunks/busy/");
    const std::string published = changed_bytes();
    const json_value manifest = manifest_of(site.publish_chunked("data.bin", published, "r/data.bin"));
    const auto folder = scratch::folder("busy");
    scratch::write(folder / "data.bin", old_bytes());
    // Records the waits instead of sitting them out, and its rule allows further attempts, unlike
    // the single attempt used above.
    recorded_retry retry;
    const log_capture log;

    EXPECT_EQ(sync_game_files(site.site_base_url("~503x1/"), manifest, folder, {}, retry.rule).end,
              sync_end::current);
    EXPECT_EQ(scratch::read(folder / "data.bin"), published);
    // One wait for the index and one for the single range of missing chunks. Both are 1'000 ms
    // because the growth starts again with each request; had it carried over, the second would be
    // 2'000.
    EXPECT_EQ(retry.waits, (std::vector<std::uint32_t>{1'000, 1'000})) << log.all();
    EXPECT_TRUE(log.has("data.bin from chunks")) << log.all();
    for (const test_site::request& request : file_requests(site, "r/data.bin"))
        EXPECT_NE(request.range, "") << "never the whole file";
}
