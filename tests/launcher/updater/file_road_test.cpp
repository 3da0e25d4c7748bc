// A changed file's road from end to end: how the patch, the chunks and the whole download fail,
// against the road the file came by, the requests it made and the bar's final total. A road that
// gave up is never taken again in the run, and its fall-back counts into the bar once.

#include "launcher/updater/manifest.h"
#include "launcher/updater/sync.h"
#include "patch_bytes.h"
#include "progress_reports.h"
#include "recorded_retry.h"
#include "scratch.h"
#include "test_release.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const std::string old_file = test_pack::sheet_bytes(600'000, 1);
const std::string new_file = old_file.substr(0, 200'000) + "twenty changed lines" + old_file.substr(200'100);

// Each request of the file's road as "what status": the patch, the index, a range of the file
// ("range"), the file whole ("whole") or from a byte to its end ("rest").
std::vector<std::string> road_requests(const test_release::release& site) {
    std::vector<std::string> seen;
    for (const test_site::request& request : site.requests("releases/")) {
        std::string what = "whole";
        if (request.path.ends_with("game.patch"))
            what = "patch";
        else if (request.path.find("/chunks/") != std::string::npos)
            what = "index";
        else if (request.path.ends_with("manifest.json"))
            continue;
        else if (request.range.ends_with("-"))
            what = "rest";
        else if (!request.range.empty())
            what = "range";
        seen.push_back(what + " " + std::to_string(request.status));
    }
    return seen;
}

struct road_row {
    const char* name;
    bool patch_listed;       // the entry lists a patch from the old file
    bool patch_good;         // its listed digest is its own
    bool chunked;            // the entry lists a chunk index
    const char* behaviours;  // of the site, for every request of the run
    const char* road;        // the road the file came by
    std::vector<std::string> requests;
    std::vector<std::uint32_t> waits;
};

TEST(FileRoad, EachRoadFallsBackOnceAndTheBarCountsWhatEachFallBackFetches) {
    const std::string patch = patch_bytes::patch_of(old_file, new_file, 21);
    const std::uint64_t index = test_release::index_of(new_file).size();
    const std::uint64_t missing = test_release::missing_bytes(old_file, new_file);
    const std::vector<road_row> rows = {
        {"patch", true, true, true, "", "patch", {"patch 200"}, {}},
        {"patch busy once: asked again",
         true,
         true,
         true,
         "~only=game.patch/~503x1/",
         "patch",
         {"patch 503", "patch 200"},
         {1'000}},
        {"patch refused: chunks",
         true,
         false,
         true,
         "",
         "chunks",
         {"patch 200", "index 200", "range 206"},
         {}},
        {"patch and chunks refused: whole",
         true,
         false,
         true,
         "~only=game.exe/~rangewrong/",
         "whole",
         {"patch 200", "index 200", "range 206", "whole 200"},
         {}},
        // The site cuts every first request and changes the first byte of every ranged answer: the
        // chunks, cut, go on, then are refused; the whole file, cut, goes on, is refused by its
        // digest and comes whole again. Never back to the chunks, and the bar counts it once.
        {"patch refused, chunks cut then refused, whole cut then refused",
         true,
         false,
         true,
         "~only=game.exe/~rangewrong/~closex1/",
         "whole",
         {"patch 200", "index 200", "range 206", "range 206", "whole 200", "rest 206", "whole 200"},
         {1'000, 2'000}},
        {"chunks cut once: they go on from what they proved",
         false,
         false,
         true,
         "~only=game.exe/~closex1/",
         "chunks",
         {"index 200", "range 206", "range 206"},
         {1'000}},
        {"whole cut once: it goes on",
         false,
         false,
         false,
         "~only=game.exe/~closex1/",
         "whole",
         {"whole 200", "rest 206"},
         {1'000}},
    };
    for (const road_row& row : rows) {
        SCOPED_TRACE(row.name);
        const test_release::release site("file_road/" + std::to_string(&row - rows.data()) + "/");
        std::string entry = row.chunked ? site.publish_chunked("game.exe", new_file, "r/game.exe")
                                        : site.publish("game.exe", new_file, "r/game.exe");
        if (row.patch_listed) {
            site.put("releases/p/game.patch", patch);
            entry.pop_back();
            entry += ",\"patches\":[{\"from\":\"" + sha256_of(old_file) +
                     "\",\"path\":\"p/game.patch\",\"size\":" + std::to_string(patch.size()) +
                     ",\"sha256\":\"" + (row.patch_good ? sha256_of(patch) : sha256_of("another patch")) +
                     "\"}]}";
        }
        json_value manifest;
        ASSERT_TRUE(parse_manifest("{\"windows\":{\"files\":[" + entry + "]}}", manifest));
        const auto folder = scratch::folder("file_road");
        scratch::write(folder / "game.exe", old_file);
        recorded_retry retry;
        std::vector<progress_report> reports;

        const sync_result result = sync_game_files(site.site_base_url(row.behaviours), manifest, folder,
                                                   record_into(reports), retry.rule);

        ASSERT_EQ(result.end, sync_end::current);
        EXPECT_TRUE(scratch::read(folder / "game.exe") == new_file);
        ASSERT_EQ(result.fetched.size(), 1u);
        EXPECT_EQ(result.fetched[0].road, row.road);
        EXPECT_EQ(road_requests(site), row.requests);
        EXPECT_EQ(retry.waits, row.waits);
        // The plan counts the first road; each fall-back adds what the next road fetches, once.
        std::uint64_t total = row.patch_listed ? patch.size() : 0;
        if (!row.patch_listed || !row.patch_good) total += row.chunked ? index + missing : new_file.size();
        if (std::string(row.road) == "whole" && row.chunked) total += new_file.size();
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back().total, total);
    }
}

}  // namespace
