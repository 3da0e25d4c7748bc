// Every publication kept in the site's history, a rollback that publishes an earlier release again
// under a higher serial, and pruning what no kept release names.
#include "release/history.h"

#include "common/json.h"
#include "common/sha256.h"
#include "release/manifest_signature.h"
#include "release/release.h"
#include "test_keys.h"
#include "tool_fixtures.h"

#include <gtest/gtest.h>
#include <set>

namespace {

// The served pair, with the manifest in both forms: parsed to look members up, and as raw bytes
// because the signature, the kept copies and the names of manifest patches depend on the exact
// bytes.
struct site_state {
    json_value manifest;
    std::string body;
    std::string signature;
};

site_state read_state(const std::filesystem::path& releases) {
    site_state state{
        {}, scratch::read(releases / "manifest.json"), scratch::read(releases / "manifest.json.sig")};
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value: after a
    // failed parse the test is marked failed and goes on.
    EXPECT_TRUE(parse_json(state.body.data(), state.body.size(), state.manifest));
    return state;
}

// text_or gives a C string, so the name is wrapped to compare text and not pointers. A name that
// is not listed gives an empty path.
std::string file_path(const json_value& manifest, const char* name) {
    for (const json_value& entry : manifest.member("windows").member("files").items)
        if (std::string(entry.text_or("name", "")) == name) return entry.text_or("path", "");
    return "";
}

class History : public ::testing::Test {
protected:
    void SetUp() override {
        // Named after the running test, so that no two tests of the fixture share a site or its
        // history.
        folder = scratch::folder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        releases = folder / "site/play/releases";
    }

    // The version decides the game's bytes and the launcher text the launcher's, so a test can
    // change either on its own and tell from a path or digest which release it came from. Returns
    // the serial read back from the manifest now served, 0 if it has none.
    std::uint64_t publish(const std::string& version, const std::string& launcher) {
        scratch::write(folder / "build/torvale3d.exe", "game " + version);
        scratch::write(folder / "launcher.exe", fixtures::windows_x64_executable(launcher));
        release_input input{folder / "build", folder / "site", folder / "launcher.exe", {}, version};
        input.key = test_keys::private_pem_path("a");
        input.expires_days = 7;
        input.new_key = true;  // the fixture's launchers carry no keys
        EXPECT_EQ(publish_release(input), std::vector<std::string>{});
        return static_cast<std::uint64_t>(read_state(releases).manifest.number_or("serial", 0));
    }

    rollback_input rollback_to(std::uint64_t serial) const {
        rollback_input input{folder / "site", serial, test_keys::private_pem_path("a"), 7};
        return input;
    }

    std::filesystem::path folder;
    std::filesystem::path releases;
};

// Three manifests are compared: release 1, release 2 and the rollback, which takes its version and
// game from the first, its launcher from the second and a serial above both.
TEST_F(History, ARollbackPublishesTheEarlierFilesUnderAHigherSerialWithTheCurrentLauncher) {
    const std::uint64_t first = publish("1", "launcher one");
    const site_state one = read_state(releases);
    const std::uint64_t second = publish("2", "launcher two");
    const site_state two = read_state(releases);
    ASSERT_GT(second, first);
    // Each publication kept as it was served.
    EXPECT_EQ(scratch::read(releases / "manifests" / (std::to_string(first) + ".json")), one.body);
    EXPECT_EQ(scratch::read(releases / "manifests" / (std::to_string(first) + ".json.sig")), one.signature);
    EXPECT_EQ(scratch::read(releases / "manifests" / (std::to_string(second) + ".json")), two.body);

    ASSERT_EQ(roll_back(rollback_to(first)), std::vector<std::string>{});
    const site_state back = read_state(releases);
    EXPECT_GT(back.manifest.number_or("serial", 0), static_cast<double>(second));
    EXPECT_EQ(back.manifest.member("version").text, "1");
    EXPECT_EQ(file_path(back.manifest, "torvale3d.exe"), file_path(one.manifest, "torvale3d.exe"));
    // A rollback never brings back an older launcher.
    EXPECT_STREQ(back.manifest.member("windows").member("launcher").text_or("sha256", ""),
                 two.manifest.member("windows").member("launcher").text_or("sha256", ""));
    // Judged with release 2's serial passed in, as for a launcher that has already taken release
    // 2. This is why a rollback signs a new manifest under a new serial instead of putting the old
    // pair back.
    EXPECT_TRUE(check_signed_manifest(back.body, back.signature, {test_keys::public_key("a")},
                                      static_cast<std::uint64_t>(second), seconds_now())
                    .accepted);
}

TEST_F(History, RefusesARollbackItCannotProve) {
    const std::uint64_t first = publish("1", "launcher");
    publish("2", "launcher");
    const std::string served = scratch::read(releases / "manifest.json");
    const std::filesystem::path entry = releases / "manifests" / (std::to_string(first) + ".json");
    const std::string kept = scratch::read(entry);
    // Each case breaks one thing. The added space leaves the JSON's meaning alone but not the
    // bytes that were signed; the unknown serial comes with an intact entry, so only the number is
    // at fault.
    const struct {
        const char* label;
        std::string entry;  // the history entry's bytes; empty: removed
        std::uint64_t to;
        const char* says;
    } cases[] = {
        {"changed", kept + " ", first, "does not match"},
        {"unknown_serial", kept, first + 12345, "keeps no release of serial"},
    };
    for (const auto& c : cases) {
        scratch::write(entry, c.entry);
        const std::vector<std::string> problems = roll_back(rollback_to(c.to));
        ASSERT_EQ(problems.size(), 1u) << c.label;
        EXPECT_NE(problems[0].find(c.says), std::string::npos) << c.label << ": " << problems[0];
        EXPECT_EQ(scratch::read(releases / "manifest.json"), served) << c.label;
    }
    // Signed by a key the publisher does not give: not proven either.
    scratch::write(entry, kept);
    // The entry is whole again and its serial known, so the key alone brings the refusal.
    rollback_input stranger = rollback_to(first);
    stranger.key = test_keys::private_pem_path("stranger");
    const std::vector<std::string> problems = roll_back(stranger);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("does not trust"), std::string::npos) << problems[0];
}

TEST_F(History, PruneKeepsWhatTheNewestReleasesAndTheCurrentOneName) {
    const std::uint64_t first = publish("1", "launcher one");
    const site_state one = read_state(releases);
    const std::uint64_t second = publish("2", "launcher two");
    const site_state two = read_state(releases);
    // The rollback is now both the current release and the newest, and it names release 1's game
    // with release 2's launcher. Keeping one release therefore drops release 2's game and release
    // 1's launcher, though the other file of each release stays.
    ASSERT_EQ(roll_back(rollback_to(first)), std::vector<std::string>{});
    scratch::write(releases / "files" / "leftover", "a file no manifest names");

    std::set<std::string> removed;
    ASSERT_EQ(prune_site(folder / "site", 1,
                         [&](const std::filesystem::path& path) {
                             // Relative and with forward slashes, so the paths compare with the
                             // manifest's own on Windows as well.
                             removed.insert(path.lexically_relative(releases).generic_string());
                         }),
              std::vector<std::string>{});
    // With the entries go the rollback's manifest patches from them.
    const std::set<std::string> expected = {
        "files/leftover",
        file_path(two.manifest, "torvale3d.exe"),
        one.manifest.member("windows").member("launcher").text_or("path", ""),
        "manifests/" + std::to_string(first) + ".json",
        "manifests/" + std::to_string(first) + ".json.sig",
        "manifests/" + std::to_string(second) + ".json",
        "manifests/" + std::to_string(second) + ".json.sig",
        "manifest-patches/" + sha256_hex(one.body),
        "manifest-patches/" + sha256_hex(two.body),
    };
    // Equality of the whole sets catches a file removed too many as well as one missed; the check
    // on the disk then shows that what was reported is really gone.
    EXPECT_EQ(removed, expected);
    for (const std::string& path : expected) EXPECT_FALSE(scratch::exists(releases / path)) << path;
    // What the site serves is whole.
    const site_state now = read_state(releases);
    EXPECT_TRUE(scratch::exists(releases / file_path(now.manifest, "torvale3d.exe")));
    EXPECT_TRUE(
        scratch::exists(releases / now.manifest.member("windows").member("launcher").text_or("path", "")));
}

// A history entry above the current manifest (a publication that wrote it and stopped): counted
// among the newest it would push out the current release's own entry, which the launchers'
// signature fallback and a rollback need.
TEST_F(History, PruneKeepsTheCurrentEntryAndWarnsOfOneAboveIt) {
    const std::uint64_t first = publish("1", "launcher one");
    const std::uint64_t second = publish("2", "launcher two");
    const std::filesystem::path history = releases / "manifests";
    // One above the current serial. The copied body still carries release 1's serial, so the
    // number in the warning can only come from the file's name.
    const std::uint64_t above = second + 1;
    scratch::write(history / (std::to_string(above) + ".json"),
                   scratch::read(history / (std::to_string(first) + ".json")));
    std::vector<std::string> warnings;
    EXPECT_EQ(prune_site(
                  folder / "site", 1, [](const std::filesystem::path&) {},
                  [&warnings](const std::string& warning) { warnings.push_back(warning); }),
              std::vector<std::string>{});
    // With one release to keep, the current entry takes the only place: release 1's goes, and the
    // one above is left alone without using that place up.
    EXPECT_TRUE(scratch::exists(history / (std::to_string(second) + ".json")));
    EXPECT_TRUE(scratch::exists(history / (std::to_string(second) + ".json.sig")));
    EXPECT_TRUE(scratch::exists(history / (std::to_string(above) + ".json")));
    EXPECT_FALSE(scratch::exists(history / (std::to_string(first) + ".json")));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("history entry " + std::to_string(above) +
                               " is above the current manifest's serial " + std::to_string(second)),
              std::string::npos)
        << warnings[0];
}

}  // namespace
