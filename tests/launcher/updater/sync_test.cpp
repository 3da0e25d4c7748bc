// The game file sync: which files are fetched, which are kept, which are never touched, and how
// the bytes are counted.

#include "launcher/updater/sync.h"

#include "common/log.h"
#include "launcher/updater/manifest.h"
#include "progress_reports.h"
#include "scratch.h"
#include "test_release.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

json_value manifest_of(const std::string& body) {
    json_value manifest;
    EXPECT_TRUE(parse_manifest(body, manifest)) << body;
    return manifest;
}

TEST(Sync, FetchesWhatDiffersKeepsWhatMatchesAndLeavesTheRestAlone) {
    const test_release::release site("sync/mixed/");
    const std::string missing = test_pack::sheet_bytes(2000, 1), changed = test_pack::sheet_bytes(3000, 2),
                      current = test_pack::sheet_bytes(1000, 3);
    const json_value manifest =
        manifest_of("{\"windows\":{\"files\":[" + site.publish("missing.bin", missing, "r/missing.bin") +
                    "," + site.publish("changed.bin", changed, "r/changed.bin") + "," +
                    site.publish("current.bin", current, "r/current.bin") +
                    // A wrong size only changes the counts.
                    ",{\"name\":\"sized.bin\",\"sha256\":\"" + sha256_of("tiny") +
                    "\",\"size\":999999,\"path\":\"r/sized\"}" + "]}}");
    const auto folder = scratch::folder("mixed");
    scratch::write(folder / "changed.bin", "old bytes");
    scratch::write(folder / "current.bin", current);
    scratch::write(folder / "sized.bin", "tiny");
    scratch::write(folder / "unlisted.txt", "mine");

    std::vector<progress_report> reports;
    EXPECT_EQ(
        sync_game_files(site.site_base_url(), manifest, folder, record_into(reports), single_attempt()).end,
        sync_end::current);

    EXPECT_EQ(scratch::read(folder / "missing.bin"), missing);
    EXPECT_EQ(scratch::read(folder / "changed.bin"), changed);
    EXPECT_EQ(scratch::read(folder / "unlisted.txt"), "mine");
    EXPECT_FALSE(scratch::exists(folder / "missing.bin.new"));
    std::vector<std::string> fetched;
    for (const auto& request : site.requests()) fetched.push_back(request.path);
    EXPECT_EQ(fetched, (std::vector<std::string>{"/sync/mixed/releases/r/missing.bin",
                                                 "/sync/mixed/releases/r/changed.bin"}));

    // One report per step and per file, each at the counts as they stood; the last one full.
    const std::uint64_t total = missing.size() + changed.size();
    std::vector<std::string> steps;
    for (const progress_report& r : reports) {
        if (steps.empty() || steps.back() != r.doing) steps.push_back(r.doing);
    }
    EXPECT_EQ(steps,
              (std::vector<std::string>{"Checking your files", "Fetching the game's files", "Up to date"}));
    EXPECT_EQ(reports.front().done, 0u);
    EXPECT_EQ(reports.front().total, 0u);
    EXPECT_EQ(reports.back().done, total);
    EXPECT_EQ(reports.back().total, total);
    for (std::size_t i = 1; i < reports.size(); ++i) {
        EXPECT_GE(reports[i].done, reports[i - 1].done);
        if (i + 1 < reports.size()) {
            EXPECT_EQ(reports[i].total, total);
        }
    }
}

// Files are digested several at a time and finish in any order; the fetch list, the requests and
// the counts in every report still follow the manifest. The large current file comes first so that
// the other readers finish the small files behind it long before it is done.
TEST(Sync, ManyFilesOfMixedStatesAreFetchedAndReportedInManifestOrder) {
    const test_release::release site("sync/order/");
    const auto folder = scratch::folder("order");
    enum state {
        current,
        missing,
        changed,
        unreadable
    };
    std::string files = site.publish("first.bin", test_pack::sheet_bytes(6 << 20, 99), "r/first.bin");
    scratch::write(folder / "first.bin", test_pack::sheet_bytes(6 << 20, 99));
    std::vector<std::string> expected_requests;
    std::uint64_t total = 0, fetched_before_game = 0;
    for (unsigned i = 0; i < 48; ++i) {
        // Built with append: "text" + a temporary string trips a false -Wrestrict in MinGW's GCC 12.
        const std::string name =
            i == 21 ? "torvale3d.exe" : std::string("f").append(std::to_string(i)).append(".bin");
        const std::string bytes = test_pack::sheet_bytes(1000 + (i * 7919) % 60000, i);
        files.append(",").append(site.publish(name, bytes, "r/" + name));
        const auto local = folder / name;
        switch (static_cast<state>(i % 4)) {
        case current:
            scratch::write(local, bytes);
            continue;
        case missing:
            break;
        case changed:
            scratch::write(local, bytes.substr(1));
            break;
        case unreadable:
            std::filesystem::create_directories(local / "inside");
            break;
        }
        expected_requests.push_back("/sync/order/releases/r/" + name);
        if (i < 21) fetched_before_game += bytes.size();
        total += bytes.size();
    }
    const json_value manifest = manifest_of("{\"windows\":{\"files\":[" + files + "]}}");

    std::vector<progress_report> reports;
    EXPECT_EQ(
        sync_game_files(site.site_base_url(), manifest, folder, record_into(reports), single_attempt()).end,
        sync_end::files_failed);

    std::vector<std::string> requests;
    for (const auto& request : site.requests()) requests.push_back(request.path);
    EXPECT_EQ(requests, expected_requests);
    std::vector<std::string> steps;
    for (const progress_report& r : reports) {
        if (steps.empty() || steps.back() != r.doing) steps.push_back(r.doing);
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"Checking your files", "Fetching the game's files",
                                               "Fetching the game", "Fetching the game's files",
                                               "Some files could not be fetched"}));
    for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_EQ(reports[i].total, total);
    const auto game = std::find_if(reports.begin(), reports.end(),
                                   [](const progress_report& r) { return r.doing == "Fetching the game"; });
    ASSERT_NE(game, reports.end());
    EXPECT_EQ(game->done, fetched_before_game);
    // A folder in a file's place cannot be replaced: the release stays as it was, the rest proven.
    EXPECT_EQ(scratch::read(folder / "f2.bin.new"), test_pack::sheet_bytes(1000 + (2 * 7919) % 60000, 2));
    EXPECT_EQ(scratch::read(folder / "f2.bin"),
              test_pack::sheet_bytes(1000 + (2 * 7919) % 60000, 2).substr(1));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "f3.bin"));
}

// The others are still fetched, for the next run, but nothing of the release is moved in.
TEST(Sync, ABadDownloadLeavesTheOldFileAndNoTemporaryAndTheOthersGoOn) {
    const test_release::release site("sync/bad/");
    // As long as the listed bytes, so that the body is read and fails on its digest.
    site.put("releases/bad.bin", "PUBLISHED");
    const std::string good = "good bytes";
    const json_value manifest =
        manifest_of("{\"windows\":{\"files\":[" + test_release::file_json("bad.bin", "published", "bad.bin") +
                    "," + test_release::file_json("gone.bin", "x", "nowhere.bin") + "," +
                    site.publish("torvale3d.exe", good, "game.exe") + "]}}");
    const auto folder = scratch::folder("bad");
    scratch::write(folder / "bad.bin", "the old bytes");

    std::vector<progress_report> reports;
    EXPECT_EQ(
        sync_game_files(site.site_base_url(), manifest, folder, record_into(reports), single_attempt()).end,
        sync_end::files_failed);
    EXPECT_EQ(scratch::read(folder / "bad.bin"), "the old bytes");
    EXPECT_FALSE(scratch::exists(folder / "bad.bin.new"));
    EXPECT_FALSE(scratch::exists(folder / "gone.bin"));
    EXPECT_FALSE(scratch::exists(folder / "gone.bin.new"));
    EXPECT_FALSE(scratch::exists(folder / "torvale3d.exe"));
    EXPECT_EQ(scratch::read(folder / "torvale3d.exe.new"), good);

    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().doing, "Some files could not be fetched");
    // The rejected download's bytes count too, so done may pass total: when the game's turn comes,
    // done holds every byte of the rejected body against a total of the three listed sizes.
    const std::uint64_t rejected = std::string("PUBLISHED").size();
    const std::uint64_t listed = std::string("published").size() + 1 + good.size();
    bool game_reported = false;
    for (const progress_report& r : reports) {
        if (r.doing != "Fetching the game" || game_reported) continue;
        game_reported = true;
        EXPECT_EQ(r.done, rejected);
        EXPECT_EQ(r.total, listed);
    }
    EXPECT_TRUE(game_reported);
    EXPECT_EQ(reports.back().done, listed);
}

// The manifest's size is the most a file may bring: a site that serves more fails that file on
// the answer's head, with words a publisher can act on, and the file on disk stays as it was.
TEST(Sync, AFileLargerThanListedFailsWithItsOwnWords) {
    const test_release::release site("sync/larger/");
    const std::string served = "published, and then some more bytes";
    site.put("releases/big.bin", served);
    const json_value manifest = manifest_of("{\"windows\":{\"files\":[{\"name\":\"big.bin\",\"sha256\":\"" +
                                            sha256_of(served) + "\",\"size\":9,\"path\":\"big.bin\"}]}}");
    const auto folder = scratch::folder("larger");
    scratch::write(folder / "big.bin", "old");
    std::vector<std::string> lines;
    set_log_sink([&lines](std::string_view line) { lines.emplace_back(line.substr(line.find(' ') + 1)); });
    const sync_end synced = sync_game_files(site.site_base_url(), manifest, folder, {}, single_attempt()).end;
    set_log_sink({});

    EXPECT_EQ(synced, sync_end::files_failed);
    EXPECT_EQ(scratch::read(folder / "big.bin"), "old");
    EXPECT_FALSE(scratch::exists(folder / "big.bin.new"));
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "update: big.bin not fetched: the site sends more than the manifest lists"),
              lines.end());
}

TEST(Sync, AFailedMoveLeavesTheVerifiedTemporaryAndFails) {
    const test_release::release site("sync/move/");
    const json_value manifest =
        manifest_of("{\"windows\":{\"files\":[" + site.publish("busy.bin", "new", "busy.bin") + "]}}");
    const auto folder = scratch::folder("move");
    std::filesystem::create_directories(folder / "busy.bin" / "inside");  // nothing can replace it

    EXPECT_EQ(sync_game_files(site.site_base_url(), manifest, folder, {}, single_attempt()).end,
              sync_end::files_failed);
    EXPECT_EQ(scratch::read(folder / "busy.bin.new"), "new");
    EXPECT_TRUE(std::filesystem::is_directory(folder / "busy.bin"));
}

TEST(Sync, NamesThatWouldLeaveTheFolderOrNameADeviceAreNeverFetched) {
    const test_release::release site("sync/names/");
    std::string files;
    for (const char* name : {"..", ".", "", "sub/x.bin", "a\\\\b", "c:x", "NUL", "con.txt", "COM1",
                             "LPT1.txt", "aux.dll", "trailing.", "trailing "}) {
        files += test_release::file_json(name, "evil", "evil.bin") + ",";
    }
    site.put("releases/evil.bin", "evil");
    const json_value manifest = manifest_of("{\"windows\":{\"files\":[" + files +
                                            site.publish("fine.bin", "fine", "fine.bin") + "]}}");
    const auto folder = scratch::folder("names") / "game";

    EXPECT_EQ(sync_game_files(site.site_base_url(), manifest, folder, {}, single_attempt()).end,
              sync_end::current);
    EXPECT_TRUE(site.requests("releases/evil.bin").empty());
    EXPECT_EQ(scratch::read(folder / "fine.bin"), "fine");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder.parent_path())) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"game"});
    std::vector<std::string> inside;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        inside.push_back(entry.path().filename().string());
    std::sort(inside.begin(), inside.end());
    EXPECT_EQ(inside, (std::vector<std::string>{"fine.bin", "torvale.record"}));
}

TEST(Sync, NothingListedReportsTwiceAndSucceedsAndAFallbackRunStillCounts) {
    const test_release::release site("sync/empty/");
    const auto folder = scratch::folder("empty");
    std::vector<progress_report> reports;
    EXPECT_EQ(sync_game_files(site.site_base_url(), manifest_of("{\"windows\":{}}"), folder,
                              record_into(reports), single_attempt())
                  .end,
              sync_end::current);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].doing, "Checking your files");
    EXPECT_EQ(reports[1].doing, "Up to date");
    EXPECT_EQ(reports[1].total, 0u);
    EXPECT_EQ(current_progress, nullptr);

    // No callback: nothing is reported, files are still fetched.
    const json_value manifest =
        manifest_of("{\"windows\":{\"files\":[" + site.publish("a.bin", "abc", "a.bin") + "]}}");
    EXPECT_EQ(sync_game_files(site.site_base_url(), manifest, folder, {}, single_attempt()).end,
              sync_end::current);
    EXPECT_EQ(scratch::read(folder / "a.bin"), "abc");
    EXPECT_EQ(current_progress, nullptr);
}

}  // namespace
