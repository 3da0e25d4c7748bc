// Update runs of a launcher that carries release keys: which signed manifests it takes, and that a
// refused one changes nothing on disk.

#include "launcher/updater/update_worker.h"
#include "release/manifest_signature.h"
#include "scratch.h"
#include "test_keys.h"
#include "test_release.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using test_release::run;
using test_release::run_result;
using test_release::state;

const std::string old_game = "the game as installed";
const std::string new_game = "the game as published, a little longer";
const std::string old_launcher = "launcher 1";
const std::string new_launcher = "launcher 2, published";

release_keys trusted(std::initializer_list<const char*> names) {
    std::vector<p256_public_key> keys;
    for (const char* name : names) keys.push_back(test_keys::public_key(name));
    return keys;
}

std::string signed_by(const char* name, std::string_view body) {
    return sign_manifest(body, test_keys::private_key(name));
}

// Every file directly in a folder, and its bytes; the update lock file, which a run on Linux leaves
// behind, is no part of what a run changes.
std::map<std::string, std::string> snapshot(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().filename() != folder_lock_name)
            files[entry.path().filename().string()] = scratch::read(entry.path());
    return files;
}

class SignedRun : public testing::Test {
protected:
    // A site below `prefix` publishing the new game and the new launcher; `extra` goes into the
    // manifest's top level ("\"serial\":5," and the like), with an expiry an hour ahead unless it
    // has one.
    std::string manifest(const test_release::release& site, std::string extra) const {
        if (extra.find("\"expires\"") == std::string::npos)
            extra += "\"expires\":" + std::to_string(seconds_now() + 3600) + ",";
        return "{" + extra + "\"version\":\"2\",\"windows\":{\"files\":[" +
               site.publish("torvale3d.exe", new_game, "files/game") + "],\"launcher\":{\"sha256\":\"" +
               sha256_of(new_launcher) + "\",\"path\":\"files/launcher\"}}}";
    }
    // Serves the manifest with its signature file; std::nullopt: without one.
    void put_signed(const test_release::release& site, const std::string& body,
                    const std::optional<std::string>& signature) const {
        site.put("releases/files/launcher", new_launcher);
        site.put_manifest(body);
        if (signature) site.put("releases/manifest.json.sig", *signature);
    }
    // An installed game (and its launcher beside it) that last accepted `serial` (0: none yet).
    std::filesystem::path installed(const std::string& name, std::uint64_t serial) const {
        const std::filesystem::path folder = scratch::folder("signed_" + name);
        std::filesystem::create_directories(folder / "game");
        scratch::write(folder / "game" / "torvale3d.exe", old_game);
        if (serial != 0) scratch::write(folder / "game" / "manifest.serial", std::to_string(serial));
        scratch::write(folder / "Torvale.exe", old_launcher);
        return folder;
    }
};

TEST_F(SignedRun, TakesAManifestSignedByABuiltInKeyAndKeepsItsSerial) {
    for (const char* signer : {"a", "b"}) {  // "b": the next key of a rotation
        SCOPED_TRACE(signer);
        const test_release::release site(std::string("signed/accepted_") + signer + "/");
        const std::string body =
            manifest(site, "\"serial\":12,\"expires\":" + std::to_string(seconds_now() + 3600) + ",");
        put_signed(site, body, signed_by(signer, body));
        const std::filesystem::path folder = installed(std::string("accepted_") + signer, 12);

        const run_result result = run(site.site_base_url(), folder / "game", {}, trusted({"a", "b"}));
        EXPECT_EQ(result.refusal, "");
        EXPECT_EQ(result.messages.back(), state("ready", "Ready to play", 1, 1));
        EXPECT_EQ(scratch::read(folder / "game" / "torvale3d.exe"), new_game);
        EXPECT_EQ(scratch::read(folder / "game" / "manifest.serial"), "12");

        // The same release accepted with its launcher: the new launcher is fetched.
        const run_result with_launcher =
            run(site.site_base_url(), folder / "game", folder / "Torvale.exe", trusted({"a", "b"}));
        EXPECT_EQ(with_launcher.replace_requests, 1);
        EXPECT_EQ(scratch::read(folder / "Torvale.exe.new"), new_launcher);
    }
}

// The record is made afresh beside its final name: a link planted there is replaced, not followed.
TEST_F(SignedRun, TheSerialRecordIsNeverWrittenThroughALink) {
    const test_release::release site("signed/serial_link/");
    const std::string body =
        manifest(site, "\"serial\":14,\"expires\":" + std::to_string(seconds_now() + 3600) + ",");
    put_signed(site, body, signed_by("a", body));
    const std::filesystem::path folder = installed("serial_link", 0);
    scratch::write(folder / "outside", "keep me");
    std::error_code error;
    std::filesystem::create_symlink(folder / "outside", folder / "game" / "manifest.serial.new", error);
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();

    EXPECT_EQ(run(site.site_base_url(), folder / "game", {}, trusted({"a"})).refusal, "");
    EXPECT_EQ(scratch::read(folder / "outside"), "keep me");
    EXPECT_EQ(scratch::read(folder / "game" / "manifest.serial"), "14");
}

TEST_F(SignedRun, RefusedManifestsChangeNothing) {
    // Past by more than the hour of skew clocks are allowed.
    const std::string expiry_past = "\"serial\":20,\"expires\":" + std::to_string(seconds_now() - 3700) + ",";
    const std::string unexpiring = "\"serial\":20,\"expires\":null,";
    const std::string unverified = "The published version could not be verified. Try again later.";
    struct served {
        std::string body;
        std::optional<std::string> signature;
    };
    const auto by_a = [](const std::string& body) { return served{body, signed_by("a", body)}; };
    struct refusal_case {
        const char* name;
        std::uint64_t accepted_before;
        std::string extra;  // the manifest's further top-level members
        std::function<served(const std::string&)> serve;
        const char* reason;
        std::string words;  // what the page says
    };
    const refusal_case cases[] = {
        {"one_byte", 0, "\"serial\":20,",
         [](const std::string& body) {
             std::string changed = body;
             changed[changed.find("\"2\"") + 1] = '3';  // the version "3" served, "2" signed
             return served{changed, signed_by("a", body)};
         },
         "does not match", unverified},
        {"other_manifest", 0, "\"serial\":20,",
         [](const std::string& body) {
             return served{body, signed_by("a", "{\"serial\":20,\"windows\":{}}")};
         },
         "does not match", unverified},
        {"no_signature", 0, "\"serial\":20,",
         [](const std::string& body) {
             return served{body, std::nullopt};
         },
         "no manifest signature", unverified},
        {"empty_signature", 0, "\"serial\":20,",
         [](const std::string& body) {
             return served{body, ""};
         },
         "no manifest signature", unverified},
        {"garbage", 0, "\"serial\":20,",
         [](const std::string& body) {
             return served{body, "\x01\x02garbage\n"};
         },
         "malformed", unverified},
        // A replay and a lagging edge look alike; with the game on disk the player may play on.
        {"replayed", 21, "\"serial\":20,", by_a, "older than 21",
         "The update site is behind your game. You can play; Torvale looks again next time."},
        {"expired", 0, expiry_past, by_a, "expired",
         "The published version has expired. Check your computer's date and time, or try again later."},
        {"unexpiring", 0, unexpiring, by_a, "no \"expires\"", unverified},
        {"stranger", 0, "\"serial\":20,",
         [](const std::string& body) {
             return served{body, signed_by("stranger", body)};
         },
         "does not trust", unverified},
        {"unserialled", 0, "", by_a, "\"serial\"", unverified},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.name);
        const test_release::release site(std::string("signed/") + c.name + "/");
        const served what = c.serve(manifest(site, c.extra));
        put_signed(site, what.body, what.signature);
        const std::filesystem::path folder = installed(c.name, c.accepted_before);
        const auto game_before = snapshot(folder / "game");
        const auto launcher_before = snapshot(folder);

        const run_result result =
            run(site.site_base_url(), folder / "game", folder / "Torvale.exe", trusted({"a", "b"}));
        EXPECT_NE(result.refusal.find(c.reason), std::string::npos) << result.refusal;
        // As when the site has no usable manifest: the installed game can still be played.
        EXPECT_TRUE(
            test_release::matches_run(result.messages, {state("checking", "Looking for updates", 0, 0),
                                                        state("offline", c.words, 0, 0)}));
        EXPECT_EQ(result.replace_requests, 0);
        EXPECT_EQ(snapshot(folder / "game"), game_before);
        EXPECT_EQ(snapshot(folder), launcher_before);
        // Nothing named by the refused manifest was asked for.
        for (const test_site::request& request : site.requests("releases/files/"))
            ADD_FAILURE() << request.path;
    }
}

// A cache in front of the site may serve the manifest of one release with the signature of the
// next (or the reverse): the history's signature under the manifest's serial settles it.
TEST_F(SignedRun, AManifestServedWithAnotherReleasesSignatureIsCheckedByItsHistoryEntry) {
    const struct {
        const char* name;
        std::uint64_t accepted_before;
        const char* history_signer;  // nullptr: the site keeps no history entry
        const char* reason;          // "": taken
    } cases[] = {
        {"history_signed", 0, "a", ""},
        {"no_history", 0, nullptr, "does not match"},
        {"history_by_stranger", 0, "stranger", "does not match"},
        {"history_signed_but_replayed", 21, "a", "older than 21"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test_release::release site(std::string("signed/pair_") + c.name + "/");
        const std::string body = manifest(site, "\"serial\":20,");
        put_signed(site, body, signed_by("a", manifest(site, "\"serial\":21,")));
        if (c.history_signer != nullptr)
            site.put("releases/manifests/20.json.sig", signed_by(c.history_signer, body));
        const std::filesystem::path folder = installed(std::string("pair_") + c.name, c.accepted_before);

        const run_result result = run(site.site_base_url(), folder / "game", {}, trusted({"a"}));
        const bool taken = std::string(c.reason).empty();
        EXPECT_EQ(result.end == update_end::ready, taken) << result.refusal;
        if (!taken) {
            EXPECT_NE(result.refusal.find(c.reason), std::string::npos) << result.refusal;
        }
        EXPECT_EQ(scratch::read(folder / "game" / "torvale3d.exe"), taken ? new_game : old_game);
        const std::string record_before = c.accepted_before ? std::to_string(c.accepted_before) : "";
        EXPECT_EQ(scratch::read(folder / "game" / "manifest.serial"), taken ? "20" : record_before);
    }
}

TEST_F(SignedRun, AnOlderManifestIsRefusedOnceANewerOneWasTaken) {
    const test_release::release site("signed/rollback/");
    const std::filesystem::path folder = installed("rollback", 0);
    const std::string older = manifest(site, "\"serial\":30,");
    const std::string newer = manifest(site, "\"serial\":31,");

    put_signed(site, older, signed_by("a", older));
    EXPECT_EQ(run(site.site_base_url(), folder / "game", {}, trusted({"a"})).refusal, "");
    put_signed(site, newer, signed_by("a", newer));
    EXPECT_EQ(run(site.site_base_url(), folder / "game", {}, trusted({"a"})).refusal, "");
    EXPECT_EQ(scratch::read(folder / "game" / "manifest.serial"), "31");

    put_signed(site, older, signed_by("a", older));
    EXPECT_NE(run(site.site_base_url(), folder / "game", {}, trusted({"a"})).refusal.find("older than 31"),
              std::string::npos);
    EXPECT_EQ(scratch::read(folder / "game" / "manifest.serial"), "31");
}

// A launcher knows the newest release of its own build day: a new install, or a folder whose record
// is lost or damaged, cannot be taken back below it, and a record is read as the number it holds.
TEST_F(SignedRun, TheBuiltInFloorStandsWhereNoRecordCanBeRead) {
    const test_release::release site("signed/floor/");
    const struct {
        const char* name;
        const char* record;  // nullptr: none
        std::uint64_t floor, serial;
        bool taken;
        const char* record_after;  // nullptr: none
    } cases[] = {
        {"new install below the floor", nullptr, 25, 20, false, nullptr},
        {"new install at the floor", nullptr, 25, 25, true, "25"},
        {"damaged record below the floor", "2x5", 25, 24, false, "2x5"},
        {"damaged record, newer release", "2x5", 25, 26, true, "26"},
        {"record with a line end", "200\n", 25, 199, false, "200\n"},
        {"record with blanks", " 200 ", 25, 201, true, "201"},
        {"record below the floor", "10", 25, 24, false, "10"},
        {"empty record", "", 25, 24, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = manifest(site, "\"serial\":" + std::to_string(c.serial) + ",\"expires\":" +
                                                    std::to_string(seconds_now() + 3600) + ",");
        put_signed(site, body, signed_by("a", body));
        const std::filesystem::path folder = installed("floor", 0);
        const std::filesystem::path record = folder / "game" / "manifest.serial";
        std::filesystem::remove(record);
        if (c.record != nullptr) scratch::write(record, c.record);

        const run_result result = run(site.site_base_url(), folder / "game", {}, trusted({"a"}), c.floor);
        EXPECT_EQ(result.end == update_end::ready, c.taken) << result.refusal;
        EXPECT_EQ(scratch::read(folder / "game" / "torvale3d.exe"), c.taken ? new_game : old_game);
        if (!c.taken) {
            EXPECT_NE(result.refusal.find("older than"), std::string::npos) << result.refusal;
        }
        EXPECT_EQ(scratch::exists(record), c.record_after != nullptr);
        if (c.record_after != nullptr) {
            EXPECT_EQ(scratch::read(record), c.record_after);
        }
    }
}

TEST_F(SignedRun, WithoutKeysNoSignatureIsAskedForAndNothingIsChecked) {
    const test_release::release signed_site("signed/keyless_signed/");
    const std::string body = manifest(signed_site, "\"serial\":40,");
    put_signed(signed_site, body, signed_by("a", body));
    const test_release::release unsigned_site("signed/keyless_unsigned/");
    put_signed(unsigned_site, manifest(unsigned_site, ""), std::nullopt);

    for (const test_release::release* site : {&signed_site, &unsigned_site}) {
        const std::filesystem::path folder = installed("keyless", 0);
        const run_result result = run(site->site_base_url(), folder / "game");
        EXPECT_EQ(result.messages.back(), state("ready", "Ready to play", 1, 1));
        EXPECT_EQ(scratch::read(folder / "game" / "torvale3d.exe"), new_game);
        EXPECT_FALSE(scratch::exists(folder / "game" / "manifest.serial"));
        std::vector<std::string> paths;
        for (const test_site::request& request : site->requests()) paths.push_back(request.path);
        EXPECT_EQ(std::count_if(paths.begin(), paths.end(),
                                [](const std::string& p) { return p.ends_with(".sig"); }),
                  0);
        EXPECT_EQ(paths.size(), 3u);  // the notes, the manifest, the game
    }

    // A launcher with keys asks for the signature once per run, before the manifest: while it
    // signs the manifest the player kept, the manifest is not asked (this player kept none).
    const std::filesystem::path folder = installed("keyed", 0);
    const test_site::request_log log("signed/keyless_signed/");
    run(signed_site.site_base_url(), folder / "game", {}, trusted({"a"}));
    std::vector<std::string> paths;
    for (const test_site::request& request : log.requests()) paths.push_back(request.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/signed/keyless_signed/api/patch_notes",
                                               "/signed/keyless_signed/releases/manifest.json.sig",
                                               "/signed/keyless_signed/releases/manifest.json",
                                               "/signed/keyless_signed/releases/files/game"}));
}

TEST_F(SignedRun, AKeyListThatReadsAsEmptyStillRequiresASignature) {
    const test_release::release site("signed/no_usable_key/");
    const std::string body = manifest(site, "\"serial\":50,");
    put_signed(site, body, signed_by("a", body));
    const std::filesystem::path folder = installed("no_usable_key", 0);
    const auto before = snapshot(folder / "game");
    EXPECT_NE(run(site.site_base_url(), folder / "game", {}, std::vector<p256_public_key>{}).refusal, "");
    EXPECT_EQ(snapshot(folder / "game"), before);
}

// A signature that never ends: the launcher takes a few kilobytes of it, not the megabytes a
// manifest may have, and refuses the release as unsigned.
TEST_F(SignedRun, ASignatureFetchTakesAFewKilobytesAtMost) {
    const test_release::release site("signed/endless_signature/");
    const std::string body = manifest(site, "\"serial\":30,");
    put_signed(site, body, signed_by("a", body));
    const std::filesystem::path folder = installed("endless_signature", 0);
    const run_result result =
        run(site.site_base_url("~only=manifest.json.sig/~endless/"), folder / "game", {}, trusted({"a"}));
    EXPECT_EQ(result.messages.back(),
              state("offline", "The published version could not be verified. Try again later.", 0, 0));
    EXPECT_LT(site.bytes_sent("releases/manifest.json.sig"), std::uint64_t{1} << 20);
}

}  // namespace
