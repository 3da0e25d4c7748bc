// One update run as the page sees it: the messages, their texts and their order.

#include "common/file_lock.h"
#include "common/files.h"
#include "launcher/updater/update_worker.h"
#include "scratch.h"
#include "test_release.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using test_release::run;
using test_release::run_result;
using test_release::state;

// The body that api/patch_notes answers with. The array goes into the page's message unaltered, so
// this literal and the one inside notes_message have to change together.
constexpr char notes[] = "[{\"title\":\"First light\",\"items\":[\"A new forest\"]}]";
constexpr char notes_message[] =
    "{\"t\":\"notes\",\"notes\":[{\"title\":\"First light\",\"items\":[\"A new forest\"]}]}";

// Two runs on one folder: the first has a file and the whole pictures pack to fetch, the second
// has nothing left to do. The second run shows that what the first one wrote is recognised as
// current.
TEST(UpdateRun, FullRunPostsStepsThenBuildThenReady) {
    const test_release::release site("upd/full/");
    const std::string game = test_pack::sheet_bytes(3000, 1), data = test_pack::sheet_bytes(500, 2);
    // The folder starts without a pack, so the head is fetched as well as both sheets. The
    // expected total therefore adds pack.bytes.size(), which is more than the 700 + 900 bytes of
    // the sheets.
    const test_pack::pack pack =
        test_pack::make({test_pack::sheet_bytes(700, 3), test_pack::sheet_bytes(900, 4)});
    // Manifest paths are relative to "releases/": the "pictures.tpak" given to pictures_json below
    // has to name this same place.
    site.put("releases/pictures.tpak", pack.bytes);
    site.put_notes(notes);
    site.put_manifest("{\"version\":\"0.3.1\",\"build\":\"77\",\"windows\":{\"files\":[" +
                      site.publish("torvale3d.exe", game, "v3/torvale3d.exe") + "," +
                      site.publish("data.bin", data, "v3/data.bin") +
                      "],\"pictures\":" + pack.pictures_json("pictures.tpak") + "}}");
    const auto folder = scratch::folder("full") / "game";
    std::filesystem::create_directories(folder);
    // Its digest matches the manifest, so its 500 bytes appear in no count: the total for files
    // below is 3000, not 3500.
    scratch::write(folder / "data.bin", data);  // already current

    const run_result result = run(site.site_base_url(), folder);
    const std::uint64_t files = game.size(), all = files + pack.bytes.size();
    // The total is not fixed for the whole run. It stands at 3000 while the pictures are looked at
    // and grows by the pack's size once it is known what they lack. The game comes first, so the
    // pictures step opens with 3000 already done. matches_run also accepts further counts within a
    // step, since their number depends on how the reads fall.
    EXPECT_TRUE(test_release::matches_run(result.messages,
                                          {
                                              state("checking", "Looking for updates", 0, 0),
                                              notes_message,
                                              state("updating", "Checking your files", 0, 0),
                                              state("updating", "Looking at your pictures", 0, files),
                                              state("updating", "Fetching the game", 0, all),
                                              state("updating", "Fetching the newest pictures", files, all),
                                              state("updating", "Up to date", all, all),
                                              "{\"t\":\"build\",\"build\":\"0.3.1\"}",
                                              state("ready", "Ready to play", 1, 1),
                                          }));
    // The manifest lists no launcher and run was given no launcher path, so nothing can ask for a
    // swap.
    EXPECT_EQ(result.replace_requests, 0);
    EXPECT_EQ(scratch::read(folder / "torvale3d.exe"), game);
    EXPECT_EQ(scratch::read(folder / "pictures.tpak"), pack.bytes);

    // The next run finds everything current and fetches nothing but the notes and the manifest.
    const std::size_t before = site.requests().size();
    const run_result again = run(site.site_base_url(), folder);
    // With the pack current there is no "Looking at your pictures" step at all, and both counts
    // stay at 0 up to "Up to date".
    EXPECT_TRUE(test_release::matches_run(again.messages, {
                                                              state("checking", "Looking for updates", 0, 0),
                                                              notes_message,
                                                              state("updating", "Checking your files", 0, 0),
                                                              state("updating", "Up to date", 0, 0),
                                                              "{\"t\":\"build\",\"build\":\"0.3.1\"}",
                                                              state("ready", "Ready to play", 1, 1),
                                                          }));
    EXPECT_EQ(site.requests().size(), before + 2);
}

// A failed file does not keep the build from the page: the build message still comes, between the
// last updating state and the failed one.
TEST(UpdateRun, FailedSyncStillPostsTheBuildBeforeFailed) {
    const test_release::release site("upd/failed/");
    // 23 bytes are served where the manifest lists the 6 of "wanted", so the file cannot be
    // accepted. The counts still close at 6 of 6, because a file that failed is counted as
    // finished at its listed size.
    site.put("releases/bad.bin", "not the published bytes");
    // No notes: the run goes on without them. The version falls back to "build".
    site.put_manifest("{\"build\":\"77\",\"windows\":{\"files\":[" +
                      test_release::file_json("bad.bin", "wanted", "bad.bin") + "]}}");
    const auto folder = scratch::folder("failed");

    const run_result result = run(site.site_base_url(), folder);
    EXPECT_TRUE(test_release::matches_run(
        result.messages, {
                             state("checking", "Looking for updates", 0, 0),
                             state("updating", "Checking your files", 0, 0),
                             state("updating", "Fetching the game's files", 0, 6),
                             state("updating", "Some files could not be fetched", 6, 6),
                             "{\"t\":\"build\",\"build\":\"77\"}",
                             state("failed", "Some files could not be fetched. Try again.", 1, 1),
                         }));
}

// Two questions settle the outcome. Whether the site answered with usable notes picks the
// sentence, and whether torvale3d.exe is on disk picks the word: "offline" when there is a game to
// play, "failed" when there is none.
TEST(UpdateRun, WithoutAManifestTheSiteAndTheGameOnDiskDecide) {
    const test_release::release answering("upd/unpublished/");
    answering.put_notes(notes);
    const test_release::release odd_notes("upd/odd_notes/");
    // A well-formed array, but its first byte is a space, and the rule looks at the very first
    // byte.
    odd_notes.put_notes(" [\"white space first\"]");
    const test_release::release forged_notes("upd/forged_notes/");
    // Pasted unchecked into the notes message, this would give
    // {"t":"notes","notes":[],"t":"state","state":"ready",...}: a complete object with a second
    // "t" that announces a finished update. Checking the first byte alone would let it pass, so
    // the whole body has to be one array.
    forged_notes.put_notes("[],\"t\":\"state\",\"state\":\"ready\",\"doing\":\"x\",\"done\":1,\"total\":1");
    // A local port on which no server is expected, so the connection fails without the test
    // needing a network.
    const std::string unreachable = "http://127.0.0.1:1/";
    const std::string not_published = "No version of the game has been published yet. Try again in a while.";

    struct example {
        std::string site;
        bool game_present;
        std::vector<std::string> expected;
    };
    const std::string checking = state("checking", "Looking for updates", 0, 0);
    // Nothing is downloaded in these rows, so the message lists are compared exactly and not
    // through matches_run.
    const example examples[] = {
        {answering.site_base_url(), true, {checking, notes_message, state("offline", not_published, 0, 0)}},
        {answering.site_base_url(), false, {checking, notes_message, state("failed", not_published, 0, 0)}},
        {unreachable,
         true,
         {checking, state("offline", "The world could not be reached to look for updates.", 0, 0)}},
        {unreachable, false, {checking, state("failed", "The world could not be reached.", 0, 0)}},
        // Notes that do not begin with "[" are not posted and do not count as an answering site.
        {odd_notes.site_base_url(),
         false,
         {checking, state("failed", "The world could not be reached.", 0, 0)}},
        // Neither do notes that are not one well-formed array: as if the request had failed.
        {forged_notes.site_base_url(),
         false,
         {checking, state("failed", "The world could not be reached.", 0, 0)}},
    };
    // Every row uses the same folder name. The rows without the game depend on scratch::folder
    // giving back an empty folder after a row that wrote one.
    for (const example& e : examples) {
        const auto folder = scratch::folder("no_manifest");
        // The content is arbitrary: without a manifest there is no digest to compare with, and the
        // file's presence alone decides.
        if (e.game_present) scratch::write(folder / "torvale3d.exe", "any bytes");
        EXPECT_EQ(run(e.site, folder).messages, e.expected)
            << e.site << (e.game_present ? " with" : " without") << " the game";
    }
}

// A launcher that differs from the listed one is dealt with before the game, so that the new
// launcher is the one to carry on with the game files. The run only downloads it and reports
// new_launcher; putting it in place is left to the caller.
TEST(UpdateRun, NewLauncherEndsTheRunBeforeAnyGameFile) {
    const test_release::release site("upd/self/");
    const std::string new_launcher = "MZ the newest launcher";
    site.put("releases/launcher/Torvale.exe", new_launcher);
    site.put_notes(notes);
    // The launcher's entry has a digest and a path but no size, unlike the entries under "files".
    site.put_manifest("{\"version\":\"2\",\"windows\":{\"files\":[" +
                      site.publish("torvale3d.exe", "game", "g.exe") + "],\"launcher\":{\"sha256\":\"" +
                      sha256_of(new_launcher) + "\",\"path\":\"launcher/Torvale.exe\"}}}");
    const auto folder = scratch::folder("self");
    const auto launcher = folder / "Torvale.exe";
    scratch::write(launcher, "MZ the running launcher");

    const run_result result = run(site.site_base_url(), folder / "game", launcher);
    // Compared exactly: the launcher's download may post no progress of its own, and no "updating"
    // state or build message may follow.
    EXPECT_EQ(result.messages, (std::vector<std::string>{
                                   state("checking", "Looking for updates", 0, 0),
                                   notes_message,
                                   state("checking", "Starting the new launcher", 0, 0),
                               }));
    EXPECT_EQ(result.replace_requests, 1);
    // The download waits beside the running launcher under the ".new" name, and the running file
    // keeps its bytes.
    EXPECT_EQ(scratch::read(folder / "Torvale.exe.new"), new_launcher);
    EXPECT_EQ(scratch::read(launcher), "MZ the running launcher");
    EXPECT_TRUE(site.requests("releases/g.exe").empty());
    EXPECT_FALSE(scratch::exists(folder / "game" / "torvale3d.exe"));

    // Without self-update (the tools' runs) the same manifest syncs the game instead.
    test_release::recorder recorder;
    // Built by hand because run() offers no way to turn self_update off. The launcher on disk is
    // still the old one, so only that switch makes this run differ from the one above.
    update_context context;
    context.site_base_url = site.site_base_url();
    context.game_folder = folder / "game";
    context.launcher_path = launcher;
    context.post = recorder.sink();
    context.self_update = false;
    update_worker(context);
    // An assertion that stops the test here, since back() on an empty vector is undefined.
    ASSERT_FALSE(recorder.messages.empty());
    EXPECT_EQ(recorder.messages.back(), state("ready", "Ready to play", 1, 1));
    EXPECT_EQ(scratch::read(folder / "game" / "torvale3d.exe"), "game");
}

// Checks the reports made inside one download: several of them, rising, against a steady total.
TEST(UpdateRun, BytesArrivingDuringADownloadBecomeUpdatingStates) {
    const test_release::release site("upd/slow/");
    const std::string data = test_pack::sheet_bytes(40000, 9);
    site.put_manifest("{\"windows\":{\"files\":[" + site.publish("data.bin", data, "data.bin") + "]}}");
    const auto folder = scratch::folder("slow");

    // 8 KiB every 50 ms: the download lasts about 250 ms and reaches the page while it lasts (how
    // many reports depends on how the HTTP client hands out its reads).
    const run_result result = run(site.site_base_url("~slow-8192-50/"), folder);
    ASSERT_FALSE(result.messages.empty());
    EXPECT_EQ(result.messages.back(), state("ready", "Ready to play", 1, 1));
    // The counts given here do not matter. The message is cut just before "done":, which leaves
    // the part that all reports of this step share.
    const std::string during = state("updating", "Fetching the game's files", 0, 0);
    const std::string prefix = during.substr(0, during.find("\"done\":"));
    std::vector<std::uint64_t> done;
    for (const std::string& message : result.messages) {
        if (message.compare(0, prefix.size(), prefix) != 0) continue;
        const std::size_t at = prefix.size() + std::string("\"done\":").size();
        // stoull reads the digits and stops at the comma before "total", so the rest of the
        // message can stay in place.
        done.push_back(std::stoull(message.substr(at)));
        // The closing brace belongs to the search: it makes sure that the total ends there and is
        // not merely a longer number starting with 40000.
        EXPECT_NE(message.find(",\"total\":40000}"), std::string::npos) << message;
    }
    ASSERT_GE(done.size(), 2u);  // the step's own report and at least one from inside the download
    EXPECT_EQ(done.front(), 0u);
    for (std::size_t i = 1; i < done.size(); ++i) {
        // Strictly greater: a report that repeats the previous count would fail here too.
        EXPECT_GT(done[i], done[i - 1]);
        EXPECT_LE(done[i], data.size());
    }
}

// The run without a web view: nothing to post to, no notes to show, no launcher to replace; its
// result alone says how it ended.
TEST(UpdateRun, WithoutAPageTheResultAloneTellsTheEnd) {
    const test_release::release site("upd/no_page/");
    // Notes and a newer launcher are both published, so the empty request lists below come from
    // the two switches and not from a site with nothing to offer.
    site.put_notes("[]");
    const std::string game = test_pack::sheet_bytes(30000, 4);
    site.put_manifest("{\"version\":\"4\",\"windows\":{\"launcher\":{\"path\":\"l.exe\",\"sha256\":\"" +
                      sha256_of("MZ new") + "\"},\"files\":[" +
                      site.publish("torvale3d.exe", game, "v4/torvale3d.exe") + "]}}");
    site.put("releases/l.exe", "MZ new");
    const auto folder = scratch::folder("no_page");
    const auto launcher = folder / "Torvale.exe";
    scratch::write(launcher, "MZ old");
    // post stays unset, which the run has to cope with. The same context serves all three runs,
    // and the game installed by the first is still on disk for the other two.
    update_context context;
    context.site_base_url = site.site_base_url();
    context.game_folder = folder / "game";
    context.launcher_path = launcher;
    context.fetch_patch_notes = false;
    context.self_update = false;

    const update_result ready = update_worker(context);
    EXPECT_EQ(ready.end, update_end::ready);
    EXPECT_EQ(ready.final_state, state_word::ready);
    EXPECT_EQ(ready.failure, "");
    EXPECT_EQ(scratch::read(folder / "game" / "torvale3d.exe"), game);
    EXPECT_TRUE(site.requests("api/").empty());
    EXPECT_TRUE(site.requests("releases/l.exe").empty());
    EXPECT_FALSE(scratch::exists(folder / "Torvale.exe.new"));

    // A file that cannot be fetched: failed, with the reason for the diagnostics.
    site.put_manifest("{\"windows\":{\"files\":[" + test_release::file_json("b.bin", "bb", "gone/b.bin") +
                      "]}}");
    // The game is on disk here as well, yet the state is failed and not offline: offline is kept
    // for a run that found no manifest.
    const update_result failed = update_worker(context);
    EXPECT_EQ(failed.end, update_end::files_failed);
    EXPECT_EQ(failed.final_state, state_word::failed);
    EXPECT_NE(failed.failure, "");

    // No manifest with the game on disk: offline, and the fetch's own reason.
    test_site::clear_files("upd/no_page/releases/manifest.json");
    const update_result offline = update_worker(context);
    EXPECT_EQ(offline.end, update_end::no_manifest);
    EXPECT_EQ(offline.final_state, state_word::offline);
    EXPECT_EQ(offline.failure, "HTTP 404");
}

// The folder's lock is taken before the site is asked for anything and before the first "checking"
// state, so a run that comes second posts one message and ends.
TEST(UpdateRun, ASecondRunOnOneGameFolderEndsAtOnceAndTouchesNothing) {
    const test_release::release site("upd/busy/");
    const std::string game = test_pack::sheet_bytes(3000, 9);
    site.put_manifest("{\"version\":\"1\",\"windows\":{\"files\":[" +
                      site.publish("torvale3d.exe", game, "v1/torvale3d.exe") + "]}}");
    const auto folder = scratch::folder("busy") / "game";
    std::filesystem::create_directories(folder);
    // Left here to show that the second run neither removes nor overwrites a temporary that may
    // belong to the run holding the folder.
    scratch::write(folder / "torvale3d.exe.new", "the first run's verified download");

    // The first run (another launcher, a torvale-sync) holds the folder.
    file_lock first;
    // The holder lives in the same process as the run under test, so the lock has to exclude a
    // second taker within one process, not just between processes.
    ASSERT_EQ(first.try_lock(folder / folder_lock_name), file_lock::result::held);
    test_release::recorder recorder;
    update_context context;
    context.site_base_url = site.site_base_url();
    context.game_folder = folder;
    context.post = recorder.sink();

    EXPECT_EQ(update_worker(context).end, update_end::folder_busy);
    EXPECT_EQ(
        recorder.messages,
        std::vector<std::string>{state(
            "failed", "The game is being updated by another Torvale. Try again when it is done.", 0, 0)});
    EXPECT_TRUE(site.requests().empty());
    EXPECT_EQ(scratch::read(folder / "torvale3d.exe.new"), "the first run's verified download");
    EXPECT_FALSE(scratch::exists(folder / "torvale3d.exe"));

    // Once the first run lets go, the next run does its work.
    first = file_lock();
    EXPECT_EQ(run(site.site_base_url(), folder).messages.back(), state("ready", "Ready to play", 1, 1));
    // The leftover temporary does not have the listed digest, so it must not end up as the game:
    // the published bytes have to be there.
    EXPECT_EQ(scratch::read(folder / "torvale3d.exe"), game);
}

// Something planted at the lock's name keeps it from being taken: the folder counts as busy, and
// the run touches nothing rather than go on unguarded.
TEST(UpdateRun, ALockThatCannotBeTakenEndsTheRunAsBusy) {
    const test_release::release site("upd/no_lock/");
    site.put_manifest("{\"version\":\"1\",\"windows\":{\"files\":[" +
                      site.publish("torvale3d.exe", "game", "v1/torvale3d.exe") + "]}}");
    const auto folder = scratch::folder("no_lock") / "game";
    // A folder at the lock's name cannot be opened as a lock file, and the entry inside keeps it
    // from being removed as an empty folder.
    std::filesystem::create_directories(folder / folder_lock_name / "planted");
    test_release::recorder recorder;
    update_context context;
    context.site_base_url = site.site_base_url();
    context.game_folder = folder;
    context.post = recorder.sink();
    update_worker(context);
    EXPECT_EQ(
        recorder.messages,
        std::vector<std::string>{state(
            "failed", "The game is being updated by another Torvale. Try again when it is done.", 0, 0)});
    // Not even the manifest was asked for, just as when another run holds the lock.
    EXPECT_TRUE(site.requests().empty());
    EXPECT_FALSE(scratch::exists(folder / "torvale3d.exe"));
}

// Links wait at names the run writes to, all leading to one file outside the game folder. Writing
// through any of them would change that file.
TEST(UpdateRun, TemporaryNamesThatAreLinksAreNeverWrittenThrough) {
    const test_release::release site("upd/links/");
    const std::string game = test_pack::sheet_bytes(3000, 10);
    const test_pack::pack pack = test_pack::make({test_pack::sheet_bytes(700, 11)});
    site.put("releases/pictures.tpak", pack.bytes);
    site.put_manifest("{\"version\":\"1\",\"windows\":{\"files\":[" +
                      site.publish("torvale3d.exe", game, "v1/torvale3d.exe") +
                      "],\"pictures\":" + pack.pictures_json("pictures.tpak") + "}}");
    const auto base = scratch::folder("links");
    const auto folder = base / "game";
    std::filesystem::create_directories(folder);
    scratch::write(base / "outside.txt", "not the game's");
    // The overload with an error code does not throw. Windows may refuse symbolic links to an
    // ordinary account, and the test is then skipped rather than failed.
    std::error_code error;
    for (const char* name : {"torvale3d.exe.new", "pictures.tpak.new", "pictures.sha256"})
        std::filesystem::create_symlink(base / "outside.txt", folder / name, error);
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();

    EXPECT_EQ(run(site.site_base_url(), folder).messages.back(), state("ready", "Ready to play", 1, 1));
    EXPECT_EQ(scratch::read(base / "outside.txt"), "not the game's");
    // Reading follows links, so a link moved into the game's place would show the outside file's
    // text here instead of the game.
    EXPECT_EQ(scratch::read(folder / "torvale3d.exe"), game);
    EXPECT_EQ(scratch::read(folder / "pictures.tpak"), pack.bytes);
    EXPECT_FALSE(std::filesystem::is_symlink(folder / "pictures.sha256"));
}

// The game's file made from chunks, cut half way by the site: the player sees the same states and
// words as ever, Try again goes on from the chunks proven, and the bar counts what is fetched.
TEST(UpdateRun, ACutTransferOfChunksGoesOnInTheNextRun) {
    // The new game is 500,000 bytes: the first 100,000 are those of the old file and the other
    // 400,000 are new. The shared part can come from disk, and only the rest has to be fetched.
    const test_release::release site("upd/cut/");
    const std::string old_game = test_pack::sheet_bytes(600'000, 30);
    const std::string game = old_game.substr(0, 100'000) + test_pack::sheet_bytes(400'000, 31);
    const std::string index = test_release::index_of(game);
    site.put_manifest("{\"version\":\"2\",\"windows\":{\"files\":[" +
                      site.publish_chunked("torvale3d.exe", game, "v2/torvale3d.exe") + "]}}");
    const auto folder = scratch::folder("cut") / "game";
    std::filesystem::create_directories(folder);
    scratch::write(folder / "torvale3d.exe", old_game);

    const run_result cut = run(site.site_base_url("~cutat-300000/"), folder);
    EXPECT_EQ(cut.end, update_end::files_failed);
    ASSERT_FALSE(cut.messages.empty());
    EXPECT_EQ(cut.messages.back(), state("failed", "Some files could not be fetched. Try again.", 1, 1));
    // The old game stays playable until the new one is complete; what has been proven so far
    // gathers in the ".new" file.
    EXPECT_EQ(scratch::read(folder / "torvale3d.exe"), old_game);
    const std::string proven = scratch::read(folder / "torvale3d.exe.new");
    // The temporary holds an unbroken beginning of the new file, which is what lets the next run
    // continue at its end. More than 100,000 bytes means that fetched chunks were kept, not just
    // those copied from the old file.
    EXPECT_EQ(proven, game.substr(0, proven.size()));
    EXPECT_GT(proven.size(), 100'000u);

    const std::uint64_t first_run = site.bytes_sent("releases/v2/");
    const run_result again = run(site.site_base_url(), folder);
    // The index is fetched again, then whatever the temporary lacks. With 250,000 bytes proven,
    // for example, the total would be 250,000 plus the index. The index has already arrived when
    // "Fetching the game" is first posted, so that step starts at index.size() and not at 0.
    const std::uint64_t rest = game.size() - proven.size() + index.size();
    EXPECT_TRUE(test_release::matches_run(again.messages,
                                          {
                                              state("checking", "Looking for updates", 0, 0),
                                              state("updating", "Checking your files", 0, 0),
                                              state("updating", "Fetching the game", index.size(), rest),
                                              state("updating", "Up to date", rest, rest),
                                              "{\"t\":\"build\",\"build\":\"2\"}",
                                              state("ready", "Ready to play", 1, 1),
                                          }));
    EXPECT_EQ(scratch::read(folder / "torvale3d.exe"), game);
    // Both runs together: no more than one uncut run, the index again and one chunk under way.
    const std::uint64_t uncut = game.size() - 100'000 + index.size();
    // The 64 KiB leave room for the chunk that was under way at the cut and is sent twice. The
    // chunk lying across the 100,000 mark is also new as a whole, so a little of the shared part
    // may travel with it.
    EXPECT_LE(site.bytes_sent("releases/"), uncut + index.size() + 64 * 1024);
    EXPECT_LT(first_run, 300'000u);
}

}  // namespace

namespace {

// One row of the table below. The cost matters only when the update is larger than limit and the
// player has not agreed yet; cost_read records whether the run got as far as asking.
struct metered_case {
    const char* name;
    std::uint32_t cost;   // what the connection says it costs (NLM_CONNECTION_COST)
    std::uint64_t limit;  // the largest update fetched without asking
    bool allowed;         // the player said "update now"
    bool game_present;
    update_end end;
    bool cost_read;  // whether the cost had to be read at all
};

}  // namespace

// The update is 3000 bytes, and the limits sit right at the edge: 2999 makes the run consider the
// connection, while 3000 lets it go on, since an update equal to the limit is still small enough.
TEST(UpdateRun, ALargeUpdateOnAMeteredConnectionWaitsForThePlayer) {
    const test_release::release site("upd/metered/");
    const std::string game = test_pack::sheet_bytes(3000, 5);
    site.put_manifest("{\"version\":\"0.4.0\",\"windows\":{\"files\":[" +
                      site.publish("torvale3d.exe", game, "v4/torvale3d.exe") + "]}}");
    // The values are flags that can be combined. Fixed or variable makes a connection metered,
    // with roaming added or not; congestion on an unrestricted one does not, and an unknown cost
    // counts as unmetered.
    constexpr std::uint32_t unknown = 0x0, unrestricted = 0x1, fixed = 0x2, variable = 0x4, roaming = 0x40000,
                            congested = 0x20000;
    const metered_case cases[] = {
        {"fixed", fixed, 2999, false, true, update_end::waiting, true},
        {"variable_roaming", variable | roaming, 2999, false, false, update_end::waiting, true},
        {"said_yes", fixed, 2999, true, true, update_end::ready, false},
        {"small_enough", fixed, 3000, false, true, update_end::ready, false},
        {"unrestricted", unrestricted | congested, 2999, false, true, update_end::ready, true},
        {"unknown", unknown, 2999, false, true, update_end::ready, true},
    };
    for (const metered_case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = scratch::folder(std::string("metered_") + c.name) / "game";
        std::filesystem::create_directories(folder);
        // Differs from the published game, so an update is due, and it can be recognised
        // afterwards if the run left it alone.
        const std::string installed = "the release before, whole";
        if (c.game_present) scratch::write(folder / "torvale3d.exe", installed);
        test_release::recorder posted;
        int readings = 0;
        update_context context;
        context.site_base_url = site.site_base_url();
        context.game_folder = folder;
        context.post = posted.sink();
        // Captures by reference, which holds because the run ends within this turn of the loop.
        // Counting the calls shows whether the cost was read, and that it was read no more than
        // once.
        context.connection_cost = [&readings, &c] {
            ++readings;
            return c.cost;
        };
        context.metered_limit = c.limit;
        context.metered_allowed = c.allowed;
        // All rows share one site, and its list of requests keeps growing, so a waiting run is
        // checked against the number before it and not against zero.
        const std::size_t asked_before = site.requests("releases/v4/").size();

        const update_result result = update_worker(context);
        EXPECT_EQ(result.end, c.end) << result.failure;
        EXPECT_EQ(readings, c.cost_read ? 1 : 0);
        if (c.end == update_end::ready) {
            EXPECT_EQ(scratch::read(folder / "torvale3d.exe"), game);
            continue;
        }
        // The size is said and asked about; nothing of the update crossed the wire or reached the
        // folder, and the release on disk may be played.
        EXPECT_EQ(result.waiting_bytes, game.size());
        // Written out by hand because state() has no "ask" member. The sentence is the same with
        // and without a game on disk; only the state word changes, and total carries the exact
        // 3000 bytes behind the rounded "3 KB".
        EXPECT_EQ(posted.messages.back(),
                  std::string("{\"t\":\"state\",\"state\":\"") + (c.game_present ? "offline" : "failed") +
                      "\",\"doing\":\"An update of 3 KB is ready. Your connection is metered: update now, or "
                      "later on another network.\",\"done\":0,\"total\":3000,\"ask\":\"metered\"}");
        EXPECT_EQ(site.requests("releases/v4/").size(), asked_before);
        if (c.game_present) {
            EXPECT_EQ(scratch::read(folder / "torvale3d.exe"), installed);
        }
        EXPECT_FALSE(std::filesystem::exists(folder / "torvale3d.exe.new"));
    }
}
