// The publisher's workflow end to end with the tools as a publisher runs them, against the local test
// site: publish, check with --strict, a dry run, roll back, prune; and the tools' plain refusals.
#include "release_fixture.h"
#include "run_tool.h"
#include "test_keys.h"
#include "test_site.h"

#include <gtest/gtest.h>

namespace {

// Runs the release and sync tools as separate processes and judges them by exit code, printed
// lines and the files they leave. The fixture holds one build folder, one site and one player
// folder: build replaces the first, release changes the second and sync brings the third up to
// date. A test therefore calls build before it publishes and publishes before it syncs, and a
// later sync in the same test is an update of the same player. Serials are read from the manifest
// between steps, since the next publication replaces it.
const std::filesystem::path sync_tool = utf8_path(TORVALE_SYNC_TOOL);
const std::filesystem::path release_tool = utf8_path(TORVALE_RELEASE_TOOL);

// Returns the serial as text, ready to be searched for in output and file names. The key with its
// colon is 9 characters; spaces after it are skipped and the value ends at a comma, brace or line
// end, so "serial": 42, gives 42. The manifest must hold the key.
std::string serial_of(const std::filesystem::path& manifest) {
    const std::string text = scratch::read(manifest);
    const std::size_t at = text.find_first_not_of(' ', text.find("\"serial\":") + 9);
    return text.substr(at, text.find_first_of(",}\n", at) - at);
}

class PublisherWorkflow : public ::testing::Test {
protected:
    // The folder names are the same for each test here, so these tests must not run at the same
    // time over one scratch folder and site.
    void SetUp() override {
        work = scratch::folder("workflow");
        test_site::clear_files("tools/workflow/");
        site = test_site::root() / "tools/workflow";
        releases = site / "play/releases";
    }

    // The build of a release: the game, a file of its own, the notes.
    void build(const std::string& version, const std::string& own_file) {
        // Files of the earlier build must go, or a release could not drop any. Whatever a test
        // adds to the build itself has to be written after this call. The notes lie beside the
        // build folder, so they are no part of the game.
        std::filesystem::remove_all(work / "build");
        scratch::write(work / "build/torvale3d.exe", "game " + version);
        scratch::write(work / "build" / own_file, "data of " + version);
        scratch::write(work / "notes.json",
                       "[{\"title\":\"Release " + version + "\",\"items\":[\"Better\"]}]");
    }

    // The name picks the output file in the work folder, so runs with different names keep their
    // output apart.
    tool_result release(std::vector<std::string> args, const std::string& name) {
        return run_tool(release_tool, args, work / (name + ".out"));
    }

    // The expiry must stay the last argument: the test of expiries replaces it through
    // args.back().
    std::vector<std::string> publish_args(const std::string& version) {
        return {"--build=" + path_utf8(work / "build"),
                "--site=" + path_utf8(site),
                "--version=" + version,
                "--notes=" + path_utf8(work / "notes.json"),
                "--key=" + path_utf8(test_keys::private_pem_path("a")),
                "--expires=7"};
    }

    // The player's folder is the same on each call, so a second sync starts from what the first
    // one left. The extra arguments go after the common ones.
    tool_result sync(const std::string& name, std::vector<std::string> more = {}) {
        std::vector<std::string> args{"--site=" + test_site::url("tools/workflow/play/"),
                                      "--game=" + path_utf8(work / "game"),
                                      "--key=" + path_utf8(test_keys::public_pem_path("a"))};
        args.insert(args.end(), more.begin(), more.end());
        return run_tool(sync_tool, args, work / (name + ".out"));
    }

    std::filesystem::path work;
    std::filesystem::path site;
    std::filesystem::path releases;
};

TEST_F(PublisherWorkflow, PublishTwiceRollBackAndPlayersTakeTheEarlierReleaseAgain) {
    build("1", "old.dat");
    ASSERT_EQ(release(publish_args("1"), "publish1").exit_code, 0);
    // Read now, because the rollback below names its target by serial and the next publication
    // replaces this manifest.
    const std::string first = serial_of(releases / "manifest.json");
    build("2", "new.dat");
    tool_result run = release(publish_args("2"), "publish2");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const std::string second = serial_of(releases / "manifest.json");

    run = sync("sync2", {"--strict"});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(scratch::read(work / "game/torvale3d.exe"), "game 2");
    EXPECT_NE(run.output.find("torvale-sync: fetched "), std::string::npos) << run.output;

    // The target is a serial, not a version. The result is a new publication of the old content,
    // with a serial of its own.
    run = release({"rollback", "--to=" + first, "--site=" + path_utf8(site),
                   "--key=" + path_utf8(test_keys::private_pem_path("a")), "--expires=7"},
                  "rollback");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const std::string rolled = serial_of(releases / "manifest.json");
    // Compared as numbers, since as text "10" would sort before "9".
    EXPECT_GT(std::stoull(rolled), std::stoull(second));

    // A player who took release 2 takes the rolled-back release 1: its serial is higher.
    run = sync("sync_back", {"--strict"});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(scratch::read(work / "game/torvale3d.exe"), "game 1");
    // The kept serial is that of the rollback, not the one release 1 first had.
    EXPECT_EQ(scratch::read(work / "game/manifest.serial"), rolled);

    // Prune to the newest: release 2's own files go, what the site serves stays.
    run = release({"prune", "--site=" + path_utf8(site), "--keep=1"}, "prune");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("removed "), std::string::npos) << run.output;
    // The kept manifest of release 2 is named by its serial, and prune lists it among what it
    // removed.
    EXPECT_NE(run.output.find(second + ".json"), std::string::npos) << run.output;
    // With the player's folder gone, the next sync has to fetch all of release 1 from the site,
    // which shows that prune kept the files the served manifest needs.
    std::filesystem::remove_all(work / "game");
    EXPECT_EQ(sync("after_prune").exit_code, 0);
    EXPECT_EQ(scratch::read(work / "game/old.dat"), "data of 1");
}

TEST_F(PublisherWorkflow, ADryRunListsTheChangeAndWritesNothing) {
    build("1", "old.dat");
    ASSERT_EQ(release(publish_args("1"), "publish1").exit_code, 0);
    // The state before the dry run, taken after the first publication so that there is something
    // to compare with.
    const std::vector<std::string> before = names_in(releases / "files");
    const std::string manifest = scratch::read(releases / "manifest.json");
    build("2", "new.dat");
    std::vector<std::string> args = publish_args("2");
    args.push_back("--dry-run");
    const tool_result run = release(args, "dry");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    // The sizes follow from what build writes: "game 2" is 6 bytes and "data of 2" is 9, so the
    // two files come to 15 bytes. old.dat is listed as removed because the second build does not
    // have it.
    for (const char* line :
         {"changed torvale3d.exe (6 bytes)", "added new.dat (9 bytes)", "removed old.dat",
          "new bytes to upload: 15 bytes in 2 files (stored files, chunk indexes and patches)",
          "a player on the current release fetches: 15 bytes", "nothing written"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    EXPECT_EQ(names_in(releases / "files"), before);
    EXPECT_EQ(scratch::read(releases / "manifest.json"), manifest);
    // The notes handed to the dry run say "Release 2", so finding "Release 1" shows that the
    // site's notes were not replaced either.
    EXPECT_NE(scratch::read(site / "play/api/patch_notes").find("Release 1"), std::string::npos);
}

// A site that carries chunk indexes brings a player's game folder up to date, and lint finds the
// indexes sound. (A launcher that does not read them is the fixture's case in the release tests.)
TEST_F(PublisherWorkflow, ASiteWithChunkIndexesUpdatesAPlayerAndLintsClean) {
    const std::string first = fixtures::filler(2 * 1024 * 1024, 1);
    build("1", "old.dat");
    // Written after build, which empties the folder first; the same order is needed for the second
    // release.
    scratch::write(work / "build/world.pak", first);
    ASSERT_EQ(release(publish_args("1"), "publish1").exit_code, 0);
    ASSERT_EQ(sync("sync1", {"--strict"}).exit_code, 0);

    std::string second = first;
    // Replaces 64 bytes near the middle and keeps the length at 2 MiB, so nearly all of the file
    // is the same in both releases.
    second.replace(1000000, 64, fixtures::filler(64, 2));
    build("2", "old.dat");
    scratch::write(work / "build/world.pak", second);
    tool_result run = release(publish_args("2"), "publish2");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("a player on the previous release (1) fetches at most "), std::string::npos)
        << run.output;
    // Without a chunk index in the manifest the steps below could still pass by fetching whole
    // files, so the test stops here.
    ASSERT_NE(scratch::read(releases / "manifest.json").find("\"chunks\": {\"path\": \"chunks/"),
              std::string::npos);
    run = release({"lint", path_utf8(releases / "manifest.json"),
                   "--key=" + path_utf8(test_keys::public_pem_path("a"))},
                  "lint");
    EXPECT_EQ(run.exit_code, 0) << run.output;

    run = sync("sync2", {"--strict"});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    // Compared with == inside EXPECT_TRUE, so a failure does not print two texts of 2 MiB.
    EXPECT_TRUE(scratch::read(work / "game/world.pak") == second);
    EXPECT_EQ(scratch::read(work / "game/torvale3d.exe"), "game 2");
}

// The game recompiled arrives as a patch against the player's copy: published, linted, fetched
// and said per file by torvale-sync.
TEST_F(PublisherWorkflow, TheGamesExecutableArrivesAsAPatch) {
    const std::string first = fixtures::filler(2 * 1024 * 1024, 3);
    std::string second = first;
    // Changes 512 bytes, at 11, 4110, 8209 and so on up to 2094600, so no stretch left untouched
    // in place is longer than 4098 bytes. The XOR value is not zero, so each of these bytes does
    // change.
    for (std::size_t at = 11; at < second.size(); at += 4'099) second[at] ^= 0x5a;
    build("1", "old.dat");
    scratch::write(work / "build/torvale3d.exe", first);
    ASSERT_EQ(release(publish_args("1"), "publish1").exit_code, 0);
    ASSERT_EQ(sync("sync1", {"--strict"}).exit_code, 0);

    build("2", "old.dat");
    scratch::write(work / "build/torvale3d.exe", second);
    tool_result run = release(publish_args("2"), "publish2");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("patch torvale3d.exe from "), std::string::npos) << run.output;
    // The test stops if the manifest offers no patch, as the checks of the player's update below
    // depend on one.
    ASSERT_NE(scratch::read(releases / "manifest.json").find("\"patches\": [{\"from\": "), std::string::npos);
    run = release({"lint", path_utf8(releases / "manifest.json"),
                   "--key=" + path_utf8(test_keys::public_pem_path("a"))},
                  "lint");
    EXPECT_EQ(run.exit_code, 0) << run.output;

    run = sync("sync2", {"--strict", "--verbose"});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(scratch::read(work / "game/torvale3d.exe") == second);
    EXPECT_NE(run.output.find("update: torvale3d.exe fetched by patch, "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("torvale-sync: torvale3d.exe: patch, "), std::string::npos) << run.output;
    // old.dat changes too, from "data of 1" to "data of 2", and its 9 bytes come whole: the report
    // names the way each of the two files arrived.
    EXPECT_NE(run.output.find("torvale-sync: old.dat: whole, 9 bytes received"), std::string::npos)
        << run.output;
    // No temporary patch file may stay in the game folder after the update.
    EXPECT_FALSE(std::filesystem::exists(work / "game/torvale3d.exe.patch.new"));
}

TEST_F(PublisherWorkflow, StrictFailsWhatThePageCannotShowAndTimeoutBoundsTheRun) {
    build("1", "old.dat");
    ASSERT_EQ(release(publish_args("1"), "publish").exit_code, 0);
    // Each entry gives a file under play, a body the strict check must refuse, and the start of
    // the complaint expected for it.
    const struct {
        const char* file;
        const char* body;
        const char* says;
    } faults[] = {
        {"api/patch_notes", "[{\"title\":\"x\",\"items\":\"not a list\"}]", "strict: a patch note"},
        {"api/status", "up", "strict: the status"},
    };
    for (const auto& fault : faults) {
        // An empty text is taken to mean that the site had no such file, which decides below
        // between removing the faulty one and writing the old one back.
        const std::string kept = scratch::read(site / "play" / fault.file);
        scratch::write(site / "play" / fault.file, fault.body);
        // The character at index 4 follows "api/", so the output names end in p for patch_notes
        // and s for status; the whole path would put a slash into the name. The same fault passes
        // without --strict, which shows that the strict check is what fails the run.
        EXPECT_EQ(sync(std::string("lenient_") + fault.file[4]).exit_code, 0);
        const tool_result run = sync(std::string("strict_") + fault.file[4], {"--strict"});
        EXPECT_EQ(run.exit_code, 1) << run.output;
        EXPECT_NE(run.output.find(fault.says), std::string::npos) << run.output;
        // Put back before the next fault, so that the strict run meets one fault at a time.
        if (kept.empty())
            std::filesystem::remove(site / "play" / fault.file);
        else
            scratch::write(site / "play" / fault.file, kept);
    }
    // A site that trickles: the whole run ends at the bound, with its own exit code.
    const tool_result run = run_tool(sync_tool,
                                     {"--site=" + test_site::url("tools/workflow/play/", "~slow-1-1000/"),
                                      "--game=" + path_utf8(work / "slow_game"), "--timeout=2"},
                                     work / "timeout.out");
    // The site's prefix asks for one byte every 1000 ms, so no answer of any length can finish in
    // two seconds. Code 5 sets this end apart from the 1 of a failed strict check.
    EXPECT_EQ(run.exit_code, 5) << run.output;
    EXPECT_NE(run.output.find("longer than --timeout=2 seconds"), std::string::npos) << run.output;
}

// What a publisher needs after each step is said: the serial, the expiry and the key; the history
// lists the kept releases; lint warns in a release's last week; a refresh gives it a new expiry.
TEST_F(PublisherWorkflow, PublicationsSayWhatTheyPublishedAndRefreshRenewsTheExpiry) {
    build("1", "old.dat");
    std::vector<std::string> args = publish_args("1");
    // Three days lie inside the last week before expiry, so lint must warn about this release.
    args.back() = "--expires=3";
    tool_result run = release(args, "publish1");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const std::string first = serial_of(releases / "manifest.json");
    EXPECT_NE(run.output.find("published release 1: serial " + first + ", expires "), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("signed with key " + key_id(test_keys::public_key("a"))), std::string::npos)
        << run.output;

    // Run without a key. The warning leaves the exit code at 0.
    run = release({"lint", path_utf8(releases / "manifest.json")}, "lint_short");
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("warning: the manifest expires in"), std::string::npos) << run.output;

    // The same build again publishes nothing; a year and a day is refused.
    run = release(publish_args("1"), "again");
    // This run asks for 7 days where the site's release has 3, and still nothing is published: a
    // different expiry alone does not count as a change, which is what refresh is for.
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("nothing changed"), std::string::npos) << run.output;
    EXPECT_EQ(serial_of(releases / "manifest.json"), first);
    args.back() = "--expires=367";
    // A bad value on the command line ends with code 2.
    EXPECT_EQ(release(args, "too_long").exit_code, 2);

    run = release({"refresh", "--site=" + path_utf8(site),
                   "--key=" + path_utf8(test_keys::private_pem_path("a")), "--expires=30"},
                  "refresh");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const std::string second = serial_of(releases / "manifest.json");
    // A refresh is a publication of its own: the version stays 1 and the serial is a new one.
    EXPECT_NE(second, first);
    EXPECT_NE(run.output.find("published release 1: serial " + second), std::string::npos) << run.output;
    run = release({"lint", path_utf8(releases / "manifest.json"),
                   "--key=" + path_utf8(test_keys::public_pem_path("a"))},
                  "lint_long");
    EXPECT_EQ(run.exit_code, 0) << run.output;
    // Thirty days lie well outside the last week, so the warning seen before must be gone.
    EXPECT_EQ(run.output.find("warning"), std::string::npos) << run.output;

    run = release({"history", "--site=" + path_utf8(site)}, "history");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    // The newest release opens the list. The first one is looked for after a line break, so it
    // must stand on a later line.
    EXPECT_TRUE(run.output.starts_with(second + "  version 1  published ")) << run.output;
    EXPECT_NE(run.output.find("(current)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\n" + first + "  version 1"), std::string::npos) << run.output;

    // The refreshed release installs.
    EXPECT_EQ(sync("refreshed").exit_code, 0);
}

// Both tools find the game's executable as Windows does, whatever its letters' case, and a run
// that does not end ready says why without --verbose.
TEST_F(PublisherWorkflow, TheGameExecutableIsJudgedAlikeAndAFailedRunSaysWhy) {
    // Nothing has been published yet, so the strict run has no release to take and must say so.
    const tool_result none = sync("no_release", {"--strict"});
    EXPECT_EQ(none.exit_code, 1) << none.output;
    EXPECT_NE(none.output.find("torvale-sync: not ready: "), std::string::npos) << none.output;

    std::filesystem::remove_all(work / "build");
    // Written by hand because build would name the file in small letters.
    scratch::write(work / "build/Torvale3D.exe", "game");
    // publish_args passes this file on, so it must exist even though the release has no notes.
    scratch::write(work / "notes.json", "[]");
    ASSERT_EQ(release(publish_args("1"), "publish_case").exit_code, 0);
    const tool_result strict = sync("strict_case", {"--strict"});
    EXPECT_EQ(strict.exit_code, 0) << strict.output;
}

TEST_F(PublisherWorkflow, PlainMistakesAreNamedAtOnce) {
    build("1", "old.dat");
    // All three tools answer --help with code 0 and a text that begins with the usage.
    for (const std::filesystem::path& tool : {release_tool, sync_tool, utf8_path(TORVALE_PACK_TOOL)}) {
        const tool_result help = run_tool(tool, {"--help"}, work / "help.out");
        EXPECT_EQ(help.exit_code, 0) << help.output;
        EXPECT_TRUE(help.output.starts_with("usage:")) << help.output;
    }
    tool_result run = run_tool(sync_tool, {"--site=example.org/play/", "--game=" + path_utf8(work / "game")},
                               work / "scheme.out");
    EXPECT_EQ(run.exit_code, 2) << run.output;
    EXPECT_NE(run.output.find("has no scheme"), std::string::npos) << run.output;
    // The address is refused before the game folder is made, so a mistyped command leaves nothing
    // on the disk.
    EXPECT_FALSE(scratch::exists(work / "game"));

    // The site is placed in a subfolder of the build. This is refused with code 1, where the
    // missing scheme above gives 2, and the site folder must not have been created.
    run = release(
        {"--build=" + path_utf8(work / "build"), "--site=" + path_utf8(work / "build/site"), "--version=1"},
        "inside");
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find("lies inside the build folder"), std::string::npos) << run.output;
    EXPECT_FALSE(scratch::exists(work / "build/site"));
}

}  // namespace
