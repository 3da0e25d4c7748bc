// A player on the previous release fetches the site's patch to the manifest from the copy it kept
// instead of the whole manifest, proven by the signature like a fetched one; a missing, damaged or
// wrong patch costs the whole manifest and nothing else.
#include "common/sha256.h"
#include "release/manifest_patch.h"
#include "release/manifest_patches.h"
#include "release_fixture.h"
#include "run_tool.h"
#include "test_keys.h"
#include "test_site.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Drives two releases through a signed site and checks how the manifest reached the player. SetUp
// fills game, publish_signed turns it into a build folder and a signed release, and sync runs
// torvale-sync on a player folder. body_bytes and status_of then read what the site answered from
// a request log. The shared game member is both what is published and what a synced folder must
// hold, so it has to change before a publication and stay put until the checks are done. The first
// manifest must be read before the second publication replaces it, because the patch is found by
// that manifest's digest.
const fs::path sync_tool = utf8_path(TORVALE_SYNC_TOOL);

class ManifestPatchSync : public ::testing::Test {
protected:
    void SetUp() override {
        // The running test's name goes into the work folder and the site path, so the two tests
        // share neither files nor request logs.
        name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        work = scratch::folder("mpatch_" + name);
        test_site::clear_files("tools/mpatch/" + name + "/");
        site = test_site::root() / "tools/mpatch" / name;
        releases = site / "play/releases";
        // nginx's validators, as the launcher asks with them.
        site_url = test_site::url("tools/mpatch/" + name + "/play/", "~validators/");
        // The path follows from the number: 57 gives data/level2/part0/asset57.bin, as 57 % 5 is 2
        // and 57 % 3 is 0.
        for (int n = 0; n < 150; ++n)
            game.files["data/level" + std::to_string(n % 5) + "/part" + std::to_string(n % 3) + "/asset" +
                       std::to_string(n) + ".bin"] = "asset " + std::to_string(n) + " of release 1";
        game.files["torvale3d.exe"] = "the game, release 1";
    }

    void publish_signed(const std::string& version) {
        game.version = version;
        const fs::path build = work / "build";
        // Emptied first, so the build holds exactly what game.files lists.
        fs::remove_all(build);
        for (const auto& [file, bytes] : game.files) scratch::write(build / utf8_path(file), bytes);
        release_input input{build, site, {}, {}, version};
        input.key = test_keys::private_pem_path("a");
        input.expires_days = 7;
        ASSERT_EQ(publish_release(input), std::vector<std::string>{});
        // Published a minute before the players start: their copies' validators are then asked with.
        for (const char* text : {"manifest.json", "manifest.json.sig"})
            fs::last_write_time(releases / text,
                                fs::last_write_time(releases / text) - std::chrono::minutes(1));
        // Called without an error_code, last_write_time throws if the file is missing, so this
        // counts on patch_notes being there after a publication that was given no notes.
        fs::last_write_time(site / "play/api/patch_notes",
                            fs::last_write_time(site / "play/api/patch_notes") - std::chrono::minutes(1));
    }

    tool_result sync(const fs::path& folder, const std::string& what) {
        return run_tool(sync_tool,
                        {"--site=" + site_url, "--game=" + path_utf8(folder),
                         "--key=" + path_utf8(test_keys::public_pem_path("a")), "--verbose"},
                        work / (what + ".out"));
    }

    // Release 2: five files changed, two of them side by side.
    void change_and_publish() {
        // The path must be built just as in SetUp, or a file would be added instead of changed:
        // 101 gives data/level1/part2/asset101.bin in both.
        for (int n : {3, 57, 101, 102, 149})
            game.files["data/level" + std::to_string(n % 5) + "/part" + std::to_string(n % 3) + "/asset" +
                       std::to_string(n) + ".bin"] = "asset " + std::to_string(n) + " of release 2";
        publish_signed("2");
    }

    // Matches part anywhere in the path, so "releases/manifest.json" counts the answers for
    // manifest.json.sig as well.
    std::uint64_t body_bytes(const std::vector<test_site::request>& requests, std::string_view part) const {
        std::uint64_t bytes = 0;
        for (const test_site::request& request : requests)
            if (request.path.find(part) != std::string::npos) bytes += request.bytes;
        return bytes;
    }

    // Matches the end of the path, so "releases/manifest.json" does not match the signature beside
    // it. The first matching request decides; later ones to the same path are not looked at.
    int status_of(const std::vector<test_site::request>& requests, std::string_view ending) const {
        for (const test_site::request& request : requests)
            if (request.path.ends_with(ending)) return request.status;
        return 0;  // not asked
    }

    std::string name;
    fs::path work;
    fs::path site;
    fs::path releases;
    std::string site_url;
    game_release game{"1", {}, {}};
};

TEST_F(ManifestPatchSync, APlayerOnThePreviousReleaseFetchesThePatchAndNothingWhenNothingChanged) {
    publish_signed("1");
    const fs::path player = work / "game";
    tool_result run = sync(player, "install");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const std::string first = scratch::read(releases / "manifest.json");

    change_and_publish();
    const std::string second = scratch::read(releases / "manifest.json");
    // Opened after the publication and just before the run, so the log covers this update alone.
    const test_site::request_log update("tools/mpatch/" + name + "/");
    run = sync(player, "update");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    expect_game_holds(player, game);
    const std::vector<test_site::request> asked = update.requests();
    EXPECT_EQ(status_of(asked, "releases/manifest.json"), 0) << "the whole manifest is not asked";
    EXPECT_EQ(status_of(asked, "releases/" + manifest_patch_path(sha256_hex(first))), 200);
    // What remains once the game's files are taken off: the patch, the signature and whatever else
    // the run asked for.
    const std::uint64_t besides_files = update.bytes_sent() - body_bytes(asked, "/releases/files/");
    EXPECT_LT(besides_files, second.size() / 4) << "the manifest is " << second.size() << " bytes; the patch "
                                                << body_bytes(asked, "/manifest-patches/");
    EXPECT_NE(run.output.find("update: the manifest came as a patch of"), std::string::npos) << run.output;
    // The key with its quotes, colon and space is 10 characters long, and stoull stops at the
    // first character that is no digit, so the kept file is compared with the bare number.
    EXPECT_EQ(scratch::read(player / "manifest.serial"),
              std::to_string(std::stoull(second.substr(second.find("\"serial\": ") + 10))));

    // Nothing changed since: nothing but heads, and no patch asked.
    const test_site::request_log quiet("tools/mpatch/" + name + "/");
    run = sync(player, "unchanged");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(quiet.bytes_sent(), 0u);
    EXPECT_EQ(body_bytes(quiet.requests(), "manifest-patches"), 0u);
    // A total of zero bytes would also hold for a run that asked nothing; the 304 shows that the
    // signature was asked for and found unchanged.
    EXPECT_EQ(status_of(quiet.requests(), "releases/manifest.json.sig"), 304);
}

TEST_F(ManifestPatchSync, AMissingDamagedOrWrongPatchCostsTheWholeManifestOnly) {
    publish_signed("1");
    const fs::path player = work / "player";
    tool_result run = sync(player, "install");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const std::string first = scratch::read(releases / "manifest.json");
    change_and_publish();
    const std::string second = scratch::read(releases / "manifest.json");
    const fs::path patch_file = releases / utf8_path(manifest_patch_path(sha256_hex(first)));
    const std::string patch = scratch::read(patch_file);
    // An empty text stands for "none on the site" in the cases below, and the damage needs a byte
    // to hit.
    ASSERT_FALSE(patch.empty());

    std::string damaged = patch;
    // Flips a single bit in the middle and leaves the length as it was.
    damaged[damaged.size() / 2] ^= 0x40;
    std::string other = second;
    // The text replaced is 14 characters long and so is its replacement, so the other manifest
    // differs from the real one in one byte. If the text were not found, replace would throw.
    other.replace(other.find("\"version\": \"2\""), 14, "\"version\": \"3\"");
    struct fallback_case {
        const char* what;
        std::string patch;  // "" : none on the site
        const char* logged;
    };
    // The third patch is well formed and starts from the manifest the player kept, so it applies;
    // what stops it is the site's signature, which belongs to the real second manifest.
    const std::vector<fallback_case> cases = {
        {"no patch", "", "no patch to the site's manifest from the kept one (HTTP 404)"},
        {"a damaged patch", damaged, "does not apply to the kept manifest"},
        {"a patch to another manifest", write_manifest_patch(first, other),
         "the manifest the patch made is refused (the manifest signature does not match"},
    };
    for (const fallback_case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case's index, taken from its address: game-0, game-1, game-2. The loop variable must
        // stay a reference, as a copy would not lie inside the vector.
        const fs::path copy = work / ("game-" + std::to_string(&c - cases.data()));
        fs::remove_all(copy);
        // Each case starts from an untouched release 1. Without the recursive option, copy would
        // leave out the files in the folders under data.
        fs::copy(player, copy, fs::copy_options::recursive);
        if (c.patch.empty())
            fs::remove(patch_file);
        else
            scratch::write(patch_file, c.patch);
        const test_site::request_log log("tools/mpatch/" + name + "/");
        run = sync(copy, c.what);
        EXPECT_EQ(run.exit_code, 0) << run.output;
        expect_game_holds(copy, game);
        EXPECT_NE(run.output.find(c.logged), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("the whole manifest is fetched"), std::string::npos) << run.output;
        EXPECT_EQ(status_of(log.requests(), "releases/manifest.json"), 200);
        // The part matches the manifest and its signature, hence the sum of both sizes; a second
        // fetch of either would break the equality.
        EXPECT_EQ(body_bytes(log.requests(), "releases/manifest.json"),
                  second.size() + scratch::read(releases / "manifest.json.sig").size());
    }
}

}  // namespace
