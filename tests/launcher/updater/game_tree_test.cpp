// A release whose files lie in folders: made under the game folder and nowhere else, switched
// whole, gone on from what an earlier run left; refused whole when a path breaks a rule or a link
// stands in the way; and never half installed by a launcher from before folders.

#include "common/failure.h"
#include "common/tree_removal.h"
#include "folder_link.h"
#include "launcher/core/game_start.h"
#include "launcher/updater/manifest.h"
#include "launcher/updater/sync.h"
#include "log_capture.h"
#include "release/game_path_rules.h"
#include "release/launcher_names.h"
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

std::string tree_manifest(const std::string& entries) {
    return "{\"windows\":{\"folders\":true,\"files\":[" + entries + "]}}";
}

// Every path below `folder`, "/"-separated, folders with a closing "/"; the launcher's own files
// (its record of proven files) included, so that a refused tree is seen to write nothing at all.
std::vector<std::string> tree_of(const std::filesystem::path& folder) {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::u8string text = entry.path().lexically_relative(folder).generic_u8string();
        const std::string path(text.begin(), text.end());
        paths.push_back(entry.is_directory() ? path + "/" : path);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<std::string> requested(const test_release::release& site) {
    std::vector<std::string> paths;
    for (const test_site::request& request : site.requests())
        paths.push_back(request.path + (request.range.empty() ? "" : " " + request.range));
    return paths;
}

TEST(GameTree, FilesInFoldersAreMadeSwitchedWholeAndGoneOnFrom) {
    const test_release::release site("tree/install/");
    const std::string game = "game", north = test_pack::sheet_bytes(3000, 1),
                      song = test_pack::sheet_bytes(4000, 2);
    const json_value manifest =
        manifest_of(tree_manifest(site.publish("torvale3d.exe", game, "f/game") + "," +
                                  site.publish("data/maps/north.pak", north, "f/north") + "," +
                                  site.publish("data/sounds/song.ogg", song, "f/song")));
    const auto folder = scratch::folder("tree_install");
    // An earlier run proved the map and was cut off half way through the song; a release before
    // it left a download no release lists; the game wrote a save of its own.
    scratch::write(folder / "data/maps/north.pak.new", north);
    scratch::write(folder / "data/sounds/song.ogg.new", song.substr(0, 1500));
    scratch::write(folder / "data/maps/old.pak.new", "gone with its release");
    scratch::write(folder / "data/saves/one.sav", "the player's");

    EXPECT_EQ(sync_game_files(site.site_base_url(), manifest, folder, {}, single_attempt()).end,
              sync_end::current);

    EXPECT_EQ(scratch::read(folder / "torvale3d.exe"), game);
    EXPECT_EQ(scratch::read(folder / "data/maps/north.pak"), north);
    EXPECT_EQ(scratch::read(folder / "data/sounds/song.ogg"), song);
    EXPECT_EQ(tree_of(folder),
              (std::vector<std::string>{"data/", "data/maps/", "data/maps/north.pak", "data/saves/",
                                        "data/saves/one.sav", "data/sounds/", "data/sounds/song.ogg",
                                        "torvale.record", "torvale3d.exe"}));
    EXPECT_EQ(requested(site), (std::vector<std::string>{"/tree/install/releases/f/game",
                                                         "/tree/install/releases/f/song bytes=1500-"}));
}

// A game folder under a player's name in Cyrillic and accented letters, and paths inside it past
// 400 characters: installed, updated over what it holds, and its leftovers swept, all there.
TEST(GameTree, LongPathsUnderANonAsciiProfileAreInstalledAndUpdated) {
    const test_release::release site("tree/long/");
    const std::string deep = std::string(100, 'a') + "/" + std::string(100, 'b') + "/" +
                             std::string(100, 'c') + "/" + "\xD0\xBA\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0-" +
                             std::string(100, 'd') + ".pak";
    const std::string first = test_pack::sheet_bytes(3000, 1), second = test_pack::sheet_bytes(3000, 2);
    const std::filesystem::path profile =
        scratch::work() /
        utf8_to_wide("\xD0\x9F\xD0\xBE\xD0\xBB\xD1\x8C\xD0\xB7\xD0\xBE\xD0\xB2\xD0\xB0\xD1\x82"
                     "\xD0\xB5\xD0\xBB\xD1\x8C Zo\xC3\xAB L\xC3\xA9"
                     "a");
    // An earlier run's tree lies past what plain paths reach.
    remove_tree(profile);
    const auto folder = scratch::folder(profile / "game");
    const std::filesystem::path local = game_file_path(folder, deep);
    ASSERT_GE(local.native().size(), 400u);

    const json_value release_one = manifest_of(tree_manifest(site.publish("torvale3d.exe", "game", "f/game") +
                                                             "," + site.publish(deep, first, "f/1")));
    EXPECT_EQ(sync_game_files(site.site_base_url(), release_one, folder, {}, single_attempt()).end,
              sync_end::current);
    EXPECT_EQ(scratch::read(local), first);

    // The next release changes the deep file; a run before it was cut off beside it.
    scratch::write(game_file_path(folder, std::string(100, 'a') + "/gone.pak.new"), "of a release before");
    const json_value release_two = manifest_of(tree_manifest(site.publish("torvale3d.exe", "game", "f/game") +
                                                             "," + site.publish(deep, second, "f/2")));
    EXPECT_EQ(sync_game_files(site.site_base_url(), release_two, folder, {}, single_attempt()).end,
              sync_end::current);
    EXPECT_EQ(scratch::read(local), second);
    EXPECT_FALSE(scratch::exists(temporary_of(local)));
    EXPECT_FALSE(scratch::exists(game_file_path(folder, std::string(100, 'a') + "/gone.pak.new")));
}

// Without the declaration a name with a folder part is skipped, as it always was.
TEST(GameTree, AFlatManifestSkipsNamesWithFolders) {
    const test_release::release site("tree/flat/");
    const json_value manifest =
        manifest_of("{\"windows\":{\"files\":[" + site.publish("torvale3d.exe", "game", "f/game") + "," +
                    site.publish("data/a.bin", "a", "f/a") + "]}}");
    const auto folder = scratch::folder("tree_flat");
    EXPECT_EQ(sync_game_files(site.site_base_url(), manifest, folder, {}, single_attempt()).end,
              sync_end::current);
    EXPECT_EQ(tree_of(folder), (std::vector<std::string>{"torvale.record", "torvale3d.exe"}));
}

// A tree that breaks a rule changes nothing: no folder made, no leftover swept, nothing asked
// for; the run says which path and which rule, through the update run too.
TEST(GameTree, ARefusedTreeChangesNothing) {
    const test_release::release site("tree/refused/");
    const std::string good = site.publish("torvale3d.exe", "game", "f/game");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {site.publish("Data/a.bin", "a", "f/a") + "," + site.publish("data/A.BIN", "b", "f/b"), "same file"},
        {site.publish("data", "a", "f/a") + "," + site.publish("data/x.bin", "b", "f/b"),
         "a file and a folder"},
        {site.publish("maps/../../x.bin", "a", "f/a"), "\"..\""},
        {site.publish("CON/x.bin", "a", "f/a"), "device"},
    };
    for (const auto& [entries, says] : cases) {
        const auto folder = scratch::folder("tree_refused");
        scratch::write(folder / "stale.bin.new", "a leftover the sweep would take");
        const std::string body = tree_manifest(good + "," + entries);
        const json_value manifest = manifest_of(body);
        EXPECT_NE(tree_refusal(manifest).find(says), std::string::npos) << says;
        EXPECT_TRUE(listed_files(manifest).empty()) << says;
        log_capture log;
        EXPECT_EQ(sync_game_files(site.site_base_url(), manifest, folder, {}, single_attempt()).end,
                  sync_end::files_failed);
        EXPECT_TRUE(log.has(says)) << log.all();
        site.put_manifest(body);
        const test_release::run_result run = test_release::run(site.site_base_url(), folder);
        EXPECT_EQ(run.end, update_end::manifest_refused) << says;
        EXPECT_NE(run.refusal.find("refused: \""), std::string::npos) << run.refusal;
        EXPECT_NE(run.refusal.find(says), std::string::npos) << run.refusal;
        // The run's lock may stay behind as an empty file (it does off Windows): it is no game file.
        std::vector<std::string> left = tree_of(folder);
        std::erase(left, "torvale.lock");
        EXPECT_EQ(left, (std::vector<std::string>{"stale.bin.new"})) << says;
        for (const std::string& path : requested(site))
            EXPECT_EQ(path.find("/releases/f/"), std::string::npos);
    }
}

// A link (or on Windows a junction or other reparse point) where the release has a folder is
// never written through, nor a file standing there: the run changes nothing and says what to move.
TEST(GameTree, ALinkOrFileInTheWayIsNeverFollowed) {
    const test_release::release site("tree/link/");
    const json_value manifest = manifest_of(tree_manifest(site.publish("torvale3d.exe", "game", "f/game") +
                                                          "," + site.publish("data/maps/a.bin", "a", "f/a")));
    const auto outside = scratch::folder("tree_link_outside");
    remove_folder_link(scratch::work() / "tree_link/data/maps");  // an earlier run's, kept by Wine
    const auto folder = scratch::folder("tree_link");
    std::filesystem::create_directories(folder / "data");
    if (!make_folder_link(outside, folder / "data/maps")) GTEST_SKIP() << "no folder links here";
    log_capture log;
    EXPECT_EQ(sync_game_files(site.site_base_url(), manifest, folder, {}, single_attempt()).end,
              sync_end::files_failed);
    EXPECT_TRUE(log.has("\"data/maps\" is a link")) << log.all();
    EXPECT_TRUE(std::filesystem::is_empty(outside));
    EXPECT_FALSE(scratch::exists(folder / "torvale3d.exe"));
    EXPECT_TRUE(site.requests().empty());
    remove_folder_link(folder / "data/maps");

    const auto planted = scratch::folder("tree_file_in_the_way");
    scratch::write(planted / "data", "an old release's file");
    EXPECT_EQ(sync_game_files(site.site_base_url(), manifest, planted, {}, single_attempt()).end,
              sync_end::files_failed);
    EXPECT_EQ(tree_of(planted), (std::vector<std::string>{"data"}));
}

// A launcher from before folders ignores the declaration and skips every name with a folder part.
// It still reads the marker entry as a file of the top folder, which it can never fetch: its run
// fails with none of the release's files moved in, so neither run it makes (with a page or
// without) can start a game whose folders it skipped. A launcher that reads folders passes the
// entry over.
TEST(GameTree, ALauncherFromBeforeFoldersMovesNothingIn) {
    const test_release::release site("tree/old/");
    const std::string sentinel = "{\"name\":\"" + std::string(folders_sentinel_name) + "\",\"sha256\":\"" +
                                 std::string(folders_sentinel_sha256) + "\",\"path\":\"" +
                                 std::string(folders_sentinel_path) + "\",\"size\":0}";
    const std::string files = site.publish("torvale3d.exe", "new game", "f/game") + "," +
                              site.publish("data/a.bin", "a", "f/a") + "," + sentinel;
    const std::string as_published = tree_manifest(files);
    std::string as_old_launchers_read = as_published;
    as_old_launchers_read.replace(as_old_launchers_read.find("\"folders\":true,"), 15, "");

    const auto old_install = scratch::folder("tree_old");
    scratch::write(old_install / game_file_name, "old game");
    EXPECT_EQ(sync_game_files(site.site_base_url(), manifest_of(as_old_launchers_read), old_install, {},
                              single_attempt())
                  .end,
              sync_end::files_failed);
    EXPECT_EQ(scratch::read(old_install / game_file_name), "old game");
    EXPECT_FALSE(scratch::exists(old_install / "data"));

    const auto install = scratch::folder("tree_new");
    EXPECT_EQ(
        sync_game_files(site.site_base_url(), manifest_of(as_published), install, {}, single_attempt()).end,
        sync_end::current);
    EXPECT_EQ(tree_of(install),
              (std::vector<std::string>{"data/", "data/a.bin", "torvale.record", "torvale3d.exe"}));
}

}  // namespace
