// torvale-release --key and torvale-sync --key end to end: what a publisher's CI runs to prove a
// signed site before players see it.
#include "release_fixture.h"
#include "run_tool.h"
#include "test_keys.h"
#include "test_site.h"

#include <gtest/gtest.h>

namespace {

const std::filesystem::path sync_tool = utf8_path(TORVALE_SYNC_TOOL);
const std::filesystem::path release_tool = utf8_path(TORVALE_RELEASE_TOOL);

std::string key_option(const char* name) {
    return "--key=" + path_utf8(test_keys::public_pem_path(name));
}

TEST(SignedSync, ProvesASignedSiteAndRefusesItOnceChanged) {
    const std::filesystem::path work = scratch::folder("signed");
    test_site::clear_files("tools/signed/");
    const std::filesystem::path site = test_site::root() / "tools/signed";
    const std::string site_url = test_site::url("tools/signed/play/");
    const std::filesystem::path manifest = site / "play/releases/manifest.json";
    scratch::write(work / "build/torvale3d.exe", fixtures::filler(50000, 7));

    tool_result run =
        run_tool(release_tool,
                 {"--build=" + path_utf8(work / "build"), "--site=" + path_utf8(site), "--version=2.0",
                  "--key=" + path_utf8(test_keys::private_pem_path("a")), "--expires=7"},
                 work / "publish.out");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(scratch::read(path_utf8(manifest) + ".sig").starts_with("torvale-signature 1\n"));

    run = run_tool(release_tool, {"lint", path_utf8(manifest), key_option("a")}, work / "lint.out");
    EXPECT_EQ(run.exit_code, 0) << run.output;
    run = run_tool(release_tool, {"lint", path_utf8(manifest), key_option("stranger")},
                   work / "lint_stranger.out");
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find("signature: the manifest is signed by a key"), std::string::npos) << run.output;

    // Either of the keys (the second is the next one of a rotation) proves it.
    const std::filesystem::path game = work / "game";
    run = run_tool(sync_tool,
                   {"--site=" + site_url, "--game=" + path_utf8(game), key_option("b"), key_option("a")},
                   work / "sync.out");
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(scratch::read(game / "torvale3d.exe"), fixtures::filler(50000, 7));

    // One byte of the served manifest changed. A player who kept the manifest the signature still
    // signs never asks for it; one who kept none fetches it and refuses it, the game folder as it was.
    std::string changed = scratch::read(manifest);
    changed[changed.find("2.0")] = '3';
    scratch::write(manifest, changed);
    run = run_tool(sync_tool, {"--site=" + site_url, "--game=" + path_utf8(game), key_option("a")},
                   work / "kept.out");
    EXPECT_EQ(run.exit_code, 0) << run.output;
    std::filesystem::remove(game / "torvale.manifest.kept");
    const test_site::request_log log("tools/signed/");
    run = run_tool(sync_tool, {"--site=" + site_url, "--game=" + path_utf8(game), key_option("a")},
                   work / "tampered.out");
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find("torvale-sync: manifest refused: the manifest signature does not match"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(scratch::read(game / "torvale3d.exe"), fixtures::filler(50000, 7));
    // The notes, the signature, the manifest and the history's signature of the manifest's serial.
    EXPECT_EQ(log.requests().size(), 4u);

    // Without --key the same tool takes the changed manifest as a launcher without keys would.
    run = run_tool(sync_tool, {"--site=" + site_url, "--game=" + path_utf8(game)}, work / "keyless.out");
    EXPECT_EQ(run.exit_code, 0) << run.output;

    run =
        run_tool(sync_tool,
                 {"--site=" + site_url, "--game=" + path_utf8(game), "--key=" + path_utf8(work / "none.pem")},
                 work / "bad_key.out");
    EXPECT_EQ(run.exit_code, 2) << run.output;
    EXPECT_NE(run.output.find("none.pem: cannot be read"), std::string::npos) << run.output;
}

// A serial planted in the site folder just below 2^53 once made the next release take it up and
// the one after fall back to the clock, lower: every player refused it from then on.
TEST(SignedSync, AManifestPlantedInTheSiteFolderCannotStopLaterReleases) {
    const std::filesystem::path work = scratch::folder("signed_planted");
    test_site::clear_files("tools/planted/");
    const std::filesystem::path site = test_site::root() / "tools/planted";
    const std::string site_url = test_site::url("tools/planted/play/");
    const std::filesystem::path manifest = site / "play/releases/manifest.json";
    const std::filesystem::path game = work / "game";
    const auto publish_and_sync = [&](const std::string& version, bool planted) {
        scratch::write(work / "build/torvale3d.exe", "game " + version);
        // A planted manifest cannot vouch for a launcher entry: the publisher says there is none.
        tool_result run = run_tool(
            release_tool,
            {"--build=" + path_utf8(work / "build"), "--site=" + path_utf8(site), "--version=" + version,
             "--key=" + path_utf8(test_keys::private_pem_path("a")), "--expires=7", "--no-launcher"},
            work / ("publish" + version + ".out"));
        ASSERT_EQ(run.exit_code, 0) << run.output;
        EXPECT_EQ(run.output.find("does not count for the serial: the manifest signature does not match") !=
                      std::string::npos,
                  planted)
            << run.output;
        run = run_tool(sync_tool, {"--site=" + site_url, "--game=" + path_utf8(game), key_option("a")},
                       work / ("sync" + version + ".out"));
        ASSERT_EQ(run.exit_code, 0) << version << ": " << run.output;
        EXPECT_EQ(scratch::read(game / "torvale3d.exe"), "game " + version);
    };
    publish_and_sync("1", false);
    scratch::write(manifest, "{\"version\":\"x\",\"serial\":9007199254740990,\"windows\":{\"files\":[]}}");
    publish_and_sync("2", true);
    publish_and_sync("3", false);
    EXPECT_LT(std::stoull(scratch::read(game / "manifest.serial")), 9007199254740990u);

    // A key without an expiry is refused before anything is written.
    const tool_result run = run_tool(release_tool,
                                     {"--build=" + path_utf8(work / "build"), "--site=" + path_utf8(site),
                                      "--key=" + path_utf8(test_keys::private_pem_path("a"))},
                                     work / "no_expiry.out");
    EXPECT_EQ(run.exit_code, 2) << run.output;
    EXPECT_NE(run.output.find("--key needs --expires"), std::string::npos) << run.output;
}

// A hostile site replays an older signed release. A player who never took a release here (a new
// install) once took it; the floor a launcher is built with now stands in for the missing record.
// And whatever a file's answer announces, no more than the manifest lists reaches the disk.
TEST(SignedSync, AReplayedOldReleaseIsRefusedOnANewInstallAndSizesHold) {
    const std::filesystem::path work = scratch::folder("signed_replay");
    test_site::clear_files("tools/replay/");
    const std::filesystem::path site = test_site::root() / "tools/replay";
    const std::string site_url = test_site::url("tools/replay/play/");
    const std::filesystem::path releases = site / "play/releases";
    const auto publish = [&](const std::string& version, std::int64_t clock_days) {
        scratch::write(work / "build/torvale3d.exe", "game " + version);
        const tool_result run =
            run_tool(release_tool,
                     {"--build=" + path_utf8(work / "build"), "--site=" + path_utf8(site),
                      "--version=" + version, "--key=" + path_utf8(test_keys::private_pem_path("a")),
                      "--expires=" + std::to_string(clock_days)},
                     work / ("publish" + version + ".out"));
        ASSERT_EQ(run.exit_code, 0) << run.output;
    };
    publish("1", 30);
    const std::string old_manifest = scratch::read(releases / "manifest.json");
    const std::string old_signature = scratch::read(releases / "manifest.json.sig");
    publish("2", 30);
    const std::string newest_serial = [&] {
        const std::string text = scratch::read(releases / "manifest.json");
        const std::size_t at = text.find_first_of("0123456789", text.find("\"serial\":"));
        return text.substr(at, text.find_first_not_of("0123456789", at) - at);
    }();
    scratch::write(releases / "manifest.json", old_manifest);
    scratch::write(releases / "manifest.json.sig", old_signature);

    const struct {
        const char* name;
        std::string floor;  // "": none given
        int exit_code;
        const char* game;
    } cases[] = {
        {"without a floor the replay is taken", "", 0, "game 1"},
        {"the floor refuses it", newest_serial, 1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path game = scratch::folder(std::string("replay_game_") + c.floor);
        std::vector<std::string> arguments{"--site=" + site_url, "--game=" + path_utf8(game),
                                           key_option("a")};
        if (!c.floor.empty()) arguments.push_back("--serial-floor=" + c.floor);
        const tool_result run = run_tool(sync_tool, arguments, work / ("replay" + c.floor + ".out"));
        EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
        EXPECT_EQ(scratch::exists(game / "torvale3d.exe"), c.game != nullptr);
        if (c.game != nullptr) {
            EXPECT_EQ(scratch::read(game / "torvale3d.exe"), c.game);
        } else {
            EXPECT_NE(run.output.find("manifest refused: the manifest's serial"), std::string::npos)
                << run.output;
        }
    }

    // The game's stored file grows behind its signed manifest: refused on the answer's head, with
    // the words a publisher can act on, and nothing of it is written.
    publish("3", 30);
    const std::string listed = scratch::read(work / "build/torvale3d.exe");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(releases / "files")) {
        if (entry.is_regular_file() && scratch::read(entry.path()) == listed)
            scratch::write(entry.path(), listed + std::string(1 << 20, 'x'));
    }
    const std::filesystem::path game = scratch::folder("replay_grown");
    const tool_result run =
        run_tool(sync_tool, {"--site=" + site_url, "--game=" + path_utf8(game), key_option("a"), "--verbose"},
                 work / "grown.out");
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find("torvale3d.exe not fetched: the site sends more than the manifest lists"),
              std::string::npos)
        << run.output;
    EXPECT_FALSE(scratch::exists(game / "torvale3d.exe"));
    EXPECT_FALSE(scratch::exists(game / "torvale3d.exe.new"));
}

}  // namespace
