// torvale-sync and torvale-release end to end: a release published to the local test site is
// brought down into an empty game folder, then a changed release updates it sheet by sheet.
#include "common/file_lock.h"
#include "common/files.h"
#include "release/lint.h"
#include "release_fixture.h"
#include "run_tool.h"
#include "test_site.h"

#include <gtest/gtest.h>

namespace {

using fixtures::filler;

const std::filesystem::path sync_tool = utf8_path(TORVALE_SYNC_TOOL);
const std::filesystem::path release_tool = utf8_path(TORVALE_RELEASE_TOOL);
const std::filesystem::path pack_tool = utf8_path(TORVALE_PACK_TOOL);

// The run's last page message: the tool's own closing words (bytes and time) come after it.
std::string last_line(const std::string& output) {
    // Works backwards: trailing newlines are dropped, then the last line is cut off as long as it
    // starts with "torvale-sync: ". From "A\ntorvale-sync: x\n" the first round leaves "A\n" and
    // the second returns "A". Without a newline, find_last_of gives npos and npos + 1 is 0, so the
    // line is the whole text; the size check then returns it even with the prefix, which ends the
    // loop. Empty output gives an empty line.
    std::string text = output;
    for (;;) {
        while (!text.empty() && text.back() == '\n') text.pop_back();
        const std::string line = text.substr(text.find_last_of('\n') + 1);
        if (!line.starts_with("torvale-sync: ") || line.size() == text.size()) return line;
        text.resize(text.size() - line.size());
    }
}

// Five runs against one game folder, each building on the state the run before it left: a first
// install, an update, a run with nothing to do, and two with an unreachable site listed first. The
// order matters, because the byte counts of the second run hold only if the first release is
// already in place.
TEST(SyncEndToEnd, BringsDownAReleaseThenUpdatesItSheetBySheet) {
    const std::filesystem::path work = scratch::folder("end_to_end");
    test_site::clear_files("tools/e2e/");
    const std::filesystem::path site = test_site::root() / "tools/e2e";
    const std::string site_url = test_site::url("tools/e2e/play/");
    const std::filesystem::path game = work / "game";

    // Sixteen sheets of different sizes, from 4096 bytes up to 4096 + 512 * 15 = 11776, so that a
    // sheet put in the wrong place also shifts what follows it.
    std::vector<std::string> sheets;
    for (unsigned i = 0; i < 16; ++i) sheets.push_back(filler(4096 + 512 * i, i));
    // The last name is UTF-8 written as bytes, to take a name outside ASCII through publishing,
    // the manifest and the disk. Each escape ends by itself, since neither "t" nor "." is a hex
    // digit.
    game_release first{"1.0",
                       {{"torvale3d.exe", filler(200000, 100)},
                        {"data.bin", filler(3000, 101)},
                        {"old.cfg", "to be dropped"},
                        {"\xc3\xa9t\xc3\xa9.txt", "summer"}},
                       sheets};
    publish(first, work, site);
    tool_result run =
        run_tool(sync_tool, {"--site=" + site_url, "--game=" + path_utf8(game)}, work / "first.out");
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(last_line(run.output),
              "{\"t\":\"state\",\"state\":\"ready\",\"doing\":\"Ready to play\",\"done\":1,\"total\":1}");
    EXPECT_NE(run.output.find("{\"t\":\"build\",\"build\":\"1.0\"}"), std::string::npos) << run.output;
    expect_game_holds(game, first);
    // The pack is not among first.files, so its size is taken from the disk. The listed files add
    // 200000 + 3000 + 13 + 6 = 203019 bytes to it.
    std::uint64_t replaced = std::filesystem::file_size(game / "pictures.tpak");
    for (const auto& [name, bytes] : first.files) replaced += bytes.size();
    EXPECT_NE(run.output.find(" bytes received for " + std::to_string(replaced) + " bytes of files replaced"),
              std::string::npos)
        << run.output;

    // The second release changes a file, drops one, adds one, changes two sheets (3 and 9),
    // moves one sheet (15 goes first) and adds a new one at the end.
    game_release second = first;
    second.version = "1.1";
    second.files["data.bin"] = filler(3500, 102);
    second.files.erase("old.cfg");
    second.files["new.dll"] = filler(7000, 103);
    // The sheets are replaced before the rotation, so 3 and 9 are their old places. Rotating by
    // one puts old sheet 15 at 0 and moves the others up, which brings the changed ones to 4 and
    // 10; the added one becomes 16, the last of 17.
    second.sheets[3] = filler(5000, 200);
    second.sheets[9] = filler(6000, 201);
    std::rotate(second.sheets.begin(), second.sheets.end() - 1, second.sheets.end());
    second.sheets.push_back(filler(777, 202));
    publish(second, work, site);
    // An empty list means that lint has nothing to say about the manifest the release tool wrote.
    EXPECT_EQ(lint_manifest(scratch::read(site / "play/releases/manifest.json")), std::vector<std::string>{});

    // Starts after the first run and covers only releases/files/, so neither the first install nor
    // the request for the manifest enters the counts below.
    const test_site::request_log log("tools/e2e/play/releases/files/");
    run = run_tool(sync_tool, {"--site=" + site_url, "--game=" + path_utf8(game)}, work / "second.out");
    EXPECT_EQ(run.exit_code, 0) << run.output;
    expect_game_holds(game, second);
    EXPECT_EQ(scratch::read(game / "old.cfg"), "to be dropped");  // a file no release lists is left alone
    EXPECT_EQ(names_in(game),
              (std::vector<std::string>{"data.bin", "new.dll", "old.cfg", "pictures.sha256", "pictures.tpak",
                                        "torvale3d.exe", "\xc3\xa9t\xc3\xa9.txt"}));

    // Two changed files, the pack's head and three runs of sheets (4, 10 and the new last one):
    // exactly the bytes that changed, nothing of what the player already had.
    const std::uint64_t head = 20 + 24 * second.sheets.size();
    // With 17 sheets the head is 20 + 24 * 17 = 428 bytes and the changed sheets are 11777, so the
    // run may receive 3500 + 7000 + 428 + 11777 = 22705 bytes. The sheet that moved to the front
    // costs no request of its own, as the player's old pack already holds it.
    const std::uint64_t changed_sheets = 5000 + 6000 + 777;
    EXPECT_EQ(log.requests().size(), 2u + 1u + 3u);
    EXPECT_EQ(log.bytes_sent(), 3500u + 7000u + head + changed_sheets);

    // Nothing changed: a third run fetches nothing at all.
    const test_site::request_log quiet("tools/e2e/play/releases/files/");
    // Only requests for release files are counted, so the run is still free to ask for the
    // manifest.
    run = run_tool(sync_tool, {"--site=" + site_url, "--game=" + path_utf8(game)}, work / "third.out");
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(quiet.requests().size(), 0u);

    // Listed after a site that refuses connections, the site serves the run, and the log says so.
    run = run_tool(
        sync_tool,
        {"--site=http://127.0.0.1:1/", "--site=" + site_url, "--game=" + path_utf8(game), "--verbose"},
        work / "fourth.out");
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("leaving http://127.0.0.1:1/ for " + site_url), std::string::npos)
        << run.output;
    // --strict asks every listed site, not only the one that served: players meet each.
    run = run_tool(
        sync_tool,
        {"--site=http://127.0.0.1:1/", "--site=" + site_url, "--game=" + path_utf8(game), "--strict"},
        work / "fifth.out");
    // The same two sites gave exit code 0 in the run before; --strict alone turns the unreachable
    // one into a failure, although the game folder is up to date.
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find("torvale-sync: strict: http://127.0.0.1:1/: "), std::string::npos)
        << run.output;
}

// Tells two kinds of failure apart: 1 for a run that took place and ended "failed", 2 for a
// command line the tool cannot use. The first case has a manifest but lacks its file, the second
// has no manifest to find.
TEST(SyncEndToEnd, ExitsNonZeroUnlessTheRunEndsReady) {
    const std::filesystem::path work = scratch::folder("not_ready");
    test_site::clear_files("tools/broken/");
    // A manifest naming a file the site does not have: the run ends "failed".
    test_site::put_file("tools/broken/play/releases/manifest.json",
                        "{\"windows\":{\"files\":[{\"name\":\"a.bin\",\"sha256\":\"" + std::string(64, 'a') +
                            "\",\"path\":\"files/none\",\"size\":1}]}}");
    struct case_ {
        const char* label;
        std::string site;
        const char* state;
    };
    // Both cases share one game folder, as neither is expected to complete a release in it.
    const std::vector<case_> cases = {
        {"file_missing", test_site::url("tools/broken/play/"), "\"state\":\"failed\""},
        {"no_release", test_site::url("tools/nothing-here/"), "\"state\":\"failed\""},
    };
    for (const case_& c : cases) {
        const tool_result run =
            run_tool(sync_tool, {"--site=" + c.site, "--game=" + path_utf8(work / "game")},
                     work / (std::string(c.label) + ".out"));
        EXPECT_EQ(run.exit_code, 1) << c.label << "\n" << run.output;
        EXPECT_NE(last_line(run.output).find(c.state), std::string::npos) << c.label << "\n" << run.output;
    }
    // No --site is given, so there is nothing to run against and the tool stops at its options.
    EXPECT_EQ(run_tool(sync_tool, {"--game=x"}, work / "usage.out").exit_code, 2);
}

// With --verbose the run's log lines go to standard error: what was checked, fetched and why a
// file failed. Without it, only the page messages are printed.
TEST(SyncEndToEnd, VerboseWritesTheRunsLogLines) {
    const std::filesystem::path work = scratch::folder("verbose");
    test_site::clear_files("tools/verbose/");
    const std::string good = filler(3000, 7);
    const std::string digest = sha256_of(good);
    test_site::put_file("tools/verbose/play/releases/files/good", good);
    test_site::put_file("tools/verbose/play/releases/files/wrong", "not the listed bytes");
    // The size is 3000 in each entry, the length of the good bytes, whatever the path really
    // serves. The wrong body is therefore listed with a size and a digest that it does not have.
    const auto entry = [](const std::string& name, const std::string& sha256, const std::string& path) {
        return "{\"name\":\"" + name + "\",\"sha256\":\"" + sha256 + "\",\"path\":\"files/" + path +
               "\",\"size\":3000}";
    };
    test_site::put_file("tools/verbose/play/releases/manifest.json",
                        "{\"version\":\"2.5\",\"windows\":{\"files\":[" + entry("a.bin", digest, "good") +
                            "," + entry("b.bin", digest, "wrong") + "," + entry("c.bin", digest, "none") +
                            "," + entry("d.bin", digest, "good") + "," + entry("../e.bin", digest, "good") +
                            "," + entry("A.BIN", digest, "good") + "]}}");
    // Of the six entries two are skipped: ../e.bin leads out of the game folder, and A.BIN differs
    // from a.bin only in case, which is one file on Windows. The other four are checked: a.bin and
    // d.bin arrive, b.bin has the wrong digest and c.bin answers 404.
    const std::vector<std::string> args = {"--site=" + test_site::url("tools/verbose/play/"),
                                           "--game=" + path_utf8(work / "game")};
    std::vector<std::string> verbose_args = args;
    verbose_args.push_back("--verbose");
    const tool_result run = run_tool(sync_tool, verbose_args, work / "verbose.out");
    EXPECT_EQ(run.exit_code, 1) << run.output;
    // Each text is looked for on its own, so the order of the lines is not tested. Those ending in
    // a newline must match to the end of the line; the others leave out a part that varies or is
    // not of interest here.
    for (const char* line :
         {" update: run started at http", " update: release 2.5\n",
          " update: 4 files checked, 4 to fetch, 0 fetched before\n",
          " update: a.bin fetched whole, 3000 bytes received for 3000\n",
          " update: b.bin not fetched: digest mismatch\n", " update: c.bin not fetched: HTTP 404\n",
          " update: d.bin fetched whole, 3000 bytes received for 3000\n",
          " update: 2 files fetched, 2 failed\n", " update: nothing moved: the release is not complete",
          " update: run ended failed",
          " update: an entry skipped: \"../e.bin\" is not a name the launcher writes\n",
          " update: an entry skipped: \"A.BIN\" is the same file as one listed before\n"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    // What arrived (two whole files and the wrong body; the missing one sent nothing), not the 12000
    // bytes the run planned to fetch.
    const std::uint64_t arrived = test_site::bytes_sent("tools/verbose/play/releases/files/");
    // a.bin and d.bin share one path but are fetched separately, so the good bytes count twice: 2
    // * 3000 + 20 = 6020. The figure is taken before the quiet run below, which goes to the same
    // site.
    EXPECT_EQ(arrived, 2 * good.size() + std::string("not the listed bytes").size());
    EXPECT_NE(run.output.find("torvale-sync: fetched " + std::to_string(arrived) + " bytes in "),
              std::string::npos)
        << run.output;
    // Each log line starts with its UTC time.
    const std::size_t release = run.output.find(" update: release 2.5");
    // The stamp takes the 24 characters before the message: ten of date, the T at index 10, the
    // time with milliseconds and the Z at index 23. With fewer characters in front, release - 24
    // would wrap round, so the test stops here.
    ASSERT_GE(release, 24u);
    const std::string stamp = run.output.substr(release - 24, 24);
    EXPECT_EQ(stamp.substr(10, 1), "T") << stamp;
    EXPECT_EQ(stamp.back(), 'Z') << stamp;

    const tool_result quiet = run_tool(sync_tool, args, work / "quiet.out");
    EXPECT_EQ(quiet.output.find(" update: "), std::string::npos) << quiet.output;
}

// Covers both uses of the tool, publishing and lint. Each must exit with 1 and name the place of
// the trouble: the file in the build folder, or the path of the field inside the manifest.
TEST(ReleaseTool, RefusesWithAMessageAndANonZeroExit) {
    const std::filesystem::path work = scratch::folder("release_tool");
    scratch::write(work / "build/pictures.tpak", "not a pack at all, just bytes");
    const tool_result run =
        run_tool(release_tool, {"--build=" + path_utf8(work / "build"), "--site=" + path_utf8(work / "site")},
                 work / "out");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.output.find("pictures.tpak: not a usable pictures pack"), std::string::npos) << run.output;
    // The pack is refused before anything is published, so not even the site folder may exist.
    EXPECT_FALSE(std::filesystem::exists(work / "site"));

    // CON is a device name reserved by Windows and cannot be used for a file. The entry also lacks
    // its digest, path and size, but only the complaint about the name is looked for.
    scratch::write(work / "bad.json", "{\"windows\":{\"files\":[{\"name\":\"CON\"}]}}");
    const tool_result lint =
        run_tool(release_tool, {"lint", path_utf8(work / "bad.json")}, work / "lint.out");
    EXPECT_EQ(lint.exit_code, 1);
    EXPECT_NE(lint.output.find("windows.files[0].name"), std::string::npos) << lint.output;
}

// Each command line is complete but for one mistake, so the refusal can come only from that
// mistake. Build folder and sheet really exist, which keeps a missing input from being the reason.
TEST(Tools, RefuseOptionsTheyDoNotKnowWithTheirUsage) {
    const std::filesystem::path work = scratch::folder("unknown_options");
    scratch::write(work / "build/a.bin", "a");
    scratch::write(work / "sheet", "s");
    const std::string build = "--build=" + path_utf8(work / "build");
    const std::string site = "--site=" + path_utf8(work / "site");
    const std::string game = "--game=" + path_utf8(work / "game");
    const std::string url = "--site=" + test_site::url("tools/nothing-here/");
    struct case_ {
        const char* label;
        // A reference is enough, because the tool paths are constants of this file and outlive the
        // table.
        const std::filesystem::path& tool;
        std::vector<std::string> args;
    };
    const std::vector<case_> cases = {
        {"release_misspelt", release_tool, {build, site, "--kye=x"}},
        {"release_flag_with_value", release_tool, {build, site, "--help=yes"}},
        {"release_value_missing", release_tool, {build, site, "--version"}},
        {"release_twice", release_tool, {build, site, "--version=1", "--version=2"}},
        {"release_stray_word", release_tool, {build, site, "now"}},
        {"release_short_option", release_tool, {build, site, "-v"}},
        {"lint_option", release_tool, {"lint", "--strict", path_utf8(work / "build/a.bin")}},
        {"sync_unknown", sync_tool, {url, game, "--frobnicate"}},
        {"sync_value_missing", sync_tool, {url, game, "--self-update"}},
        {"sync_stray_word", sync_tool, {url, game, "extra"}},
        {"pack_unknown", pack_tool, {path_utf8(work / "out.tpak"), path_utf8(work / "sheet"), "--level=9"}},
    };
    for (const case_& c : cases) {
        const tool_result run = run_tool(c.tool, c.args, work / (std::string(c.label) + ".out"));
        // The sync cases name a site without a release, which gives exit code 1 when a run takes
        // place, as in the no_release case above. A 2 therefore shows that the options were
        // refused before the run.
        EXPECT_EQ(run.exit_code, 2) << c.label << "\n" << run.output;
        EXPECT_NE(run.output.find("usage:"), std::string::npos) << c.label << "\n" << run.output;
    }
    // Nothing ran: no site published, no game folder made, no pack written.
    EXPECT_FALSE(std::filesystem::exists(work / "site"));
    // These paths are the ones named in the options above, so a tool that began its work in spite
    // of the mistake could leave a trace here.
    EXPECT_FALSE(std::filesystem::exists(work / "game"));
    EXPECT_FALSE(std::filesystem::exists(work / "out.tpak"));
}

// This test process plays the other run: it holds torvale.lock in the game folder while the tool
// is started. The folder is made first, since the lock file lies inside it.
TEST(SyncEndToEnd, RefusesAGameFolderAnotherRunHolds) {
    const std::filesystem::path work = scratch::folder("busy_folder");
    std::filesystem::create_directories(work / "game");
    file_lock other_run;
    // The lock has to be held before the tool starts and until it ends. Without it the tool would
    // go on to an ordinary run and the checks below would mean nothing, so a failure here stops
    // the test.
    ASSERT_EQ(other_run.try_lock(work / "game" / "torvale.lock"), file_lock::result::held);
    const test_site::request_log log("tools/busy-folder/");
    const tool_result run = run_tool(
        sync_tool, {"--site=" + test_site::url("tools/busy-folder/"), "--game=" + path_utf8(work / "game")},
        work / "busy.out");
    // A busy folder has its own exit code, 4, apart from 1 for a failed run and 2 for wrong
    // options, so a script can tell that trying again later may help.
    EXPECT_EQ(run.exit_code, 4) << run.output;
    EXPECT_NE(run.output.find("is being updated by another run"), std::string::npos) << run.output;
    // The folder is claimed before the site is asked for anything, so the refused run causes no
    // requests.
    EXPECT_TRUE(log.requests().empty());
}

}  // namespace
