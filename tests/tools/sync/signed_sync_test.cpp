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

    // One byte of the served manifest changed: refused, and the game folder stays as it was.
    std::string changed = scratch::read(manifest);
    changed[changed.find("2.0")] = '3';
    scratch::write(manifest, changed);
    const test_site::request_log log("tools/signed/");
    run = run_tool(sync_tool, {"--site=" + site_url, "--game=" + path_utf8(game), key_option("a")},
                   work / "tampered.out");
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find("torvale-sync: manifest refused: the manifest signature does not match"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(scratch::read(game / "torvale3d.exe"), fixtures::filler(50000, 7));
    EXPECT_EQ(log.requests().size(), 3u);  // the notes, the manifest, its signature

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
        tool_result run = run_tool(release_tool,
                                   {"--build=" + path_utf8(work / "build"), "--site=" + path_utf8(site),
                                    "--version=" + version,
                                    "--key=" + path_utf8(test_keys::private_pem_path("a")), "--expires=7"},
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

}  // namespace
