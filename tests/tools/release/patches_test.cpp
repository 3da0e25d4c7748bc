// torvale-release's patches: written from the earlier releases' copies where they are clearly
// smaller than the chunks, reused, named by the manifest, judged by lint, kept by a rollback and
// cleared by prune.
#include "common/files.h"
#include "common/json.h"
#include "digest.h"
#include "release/history.h"
#include "release/lint.h"
#include "release/patch_writer.h"
#include "release/release.h"
#include "test_keys.h"
#include "tool_fixtures.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

namespace {

using fixtures::filler;
using scratch::read;
using scratch::write;

const std::size_t big = 2 * 1024 * 1024;

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The game recompiled: a byte changed every few kilobytes, so chunks keep almost nothing.
std::string recompiled(std::string bytes, unsigned seed) {
    for (std::size_t at = seed * 7; at < bytes.size(); at += 4'099) bytes[at] ^= 0x5a;
    return bytes;
}

class Patches : public ::testing::Test {
protected:
    void SetUp() override {
        folder = scratch::folder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        releases = folder / "site/play/releases";
    }

    // Publishes `game` as torvale3d.exe; the reports and warnings.
    std::string publish(const std::string& version, const std::string& game, std::size_t patches_from = 1) {
        write(folder / "build/torvale3d.exe", game);
        release_input input{folder / "build", folder / "site", {}, {}, version};
        input.key = test_keys::private_pem_path("a");
        input.expires_days = 7;
        input.new_key = true;
        input.patches_from = patches_from;
        std::string said;
        input.report = [&said](const std::string& line) { said += line + "\n"; };
        input.warn = [&said](const std::string& line) { said += "warning: " + line + "\n"; };
        EXPECT_EQ(joined(publish_release(input)), "") << version;
        return said;
    }

    // The game's entry's patches in the manifest the site serves.
    json_value patches() {
        body = read(releases / "manifest.json");
        json_value parsed;
        EXPECT_TRUE(parse_json(body.data(), body.size(), parsed)) << body;
        return parsed.member("windows").member("files").items.at(0).member("patches");
    }

    std::vector<std::string> lint() {
        std::vector<std::string> findings = lint_manifest(body);
        for (const auto& more : {lint_stored_sizes(body, releases), lint_patches(body, releases)})
            findings.insert(findings.end(), more.begin(), more.end());
        return findings;
    }

    std::filesystem::path folder;
    std::filesystem::path releases;
    std::string body;
};

TEST_F(Patches, ARecompiledFileGetsAPatchFromTheReleaseBeforeThatRebuildsIt) {
    const std::string first = filler(big, 1);
    const std::string second = recompiled(first, 1);
    publish("1", first);
    const std::string said = publish("2", second);

    const json_value listed = patches();
    ASSERT_EQ(listed.items.size(), 1u) << body;
    const json_value& patch = listed.items[0];
    EXPECT_EQ(patch.text_or("from", ""), sha256_of(first));
    const std::string path = patch.text_or("path", "");
    EXPECT_EQ(path, "patches/" + sha256_of(first) + "-" + sha256_of(second));
    const std::string bytes = read(releases / path);
    EXPECT_EQ(patch.number_or("size", 0), static_cast<double>(bytes.size()));
    EXPECT_EQ(patch.text_or("sha256", ""), sha256_of(bytes));
    EXPECT_TRUE(decode_patch(first, bytes, second.size()) == second);
    EXPECT_LT(bytes.size(), second.size() / 10);
    EXPECT_NE(said.find("patch torvale3d.exe from " + sha256_of(first).substr(0, 12) + ": " +
                        std::to_string(bytes.size()) + " bytes beside the file's " +
                        std::to_string(second.size()) + " and the chunks' "),
              std::string::npos)
        << said;
    EXPECT_EQ(joined(lint()), "");
    // The player on release 1 fetches the patch alone.
    EXPECT_NE(said.find("fetches at most " + std::to_string(bytes.size()) + " bytes"), std::string::npos)
        << said;
}

TEST_F(Patches, OnlyClearlySmallerPatchesAreWrittenAndNoneWhenTurnedOff) {
    publish("1", filler(big, 1));
    // Bytes of another seed: a patch is as large as the file.
    const std::string said = publish("2", filler(big, 2));
    EXPECT_EQ(patches().kind, json_kind::null) << body;
    EXPECT_NE(said.find("not clearly smaller, not listed"), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(releases / "patches"));

    publish("3", recompiled(filler(big, 2), 1), 0);
    EXPECT_EQ(patches().kind, json_kind::null) << body;
    EXPECT_FALSE(std::filesystem::exists(releases / "patches"));
}

// The history is read from the publisher's folder, which another hand may have changed: an entry
// whose signature does not verify gives no patch.
TEST_F(Patches, AHistoryEntryThatDoesNotVerifyGivesNoPatch) {
    const std::string first = filler(big, 1);
    publish("1", first);
    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(releases / "manifests"))
        if (entry.path().extension() == ".json") entries.push_back(entry.path());
    ASSERT_EQ(entries.size(), 1u);
    std::string history = read(entries[0]);
    const std::size_t version = history.find("\"1\"");
    ASSERT_NE(version, std::string::npos) << history;
    history.replace(version, 3, "\"9\"");
    write(entries[0], history);

    const std::string said = publish("2", recompiled(first, 1));
    EXPECT_EQ(patches().kind, json_kind::null) << body;
    EXPECT_NE(said.find("does not verify"), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(releases / "patches"));
}

TEST_F(Patches, PatchesComeFromTheNewestReleasesAndAStoredOneIsReused) {
    const std::string first = filler(big, 1);
    const std::string second = recompiled(first, 1);
    const std::string third = recompiled(second, 2);
    publish("1", first);
    publish("2", second);
    const std::filesystem::path from_first =
        releases / ("patches/" + sha256_of(first) + "-" + sha256_of(second));
    ASSERT_TRUE(std::filesystem::exists(from_first));
    std::string said = publish("3", third, 2);
    EXPECT_EQ(patches().items.size(), 2u) << body;
    EXPECT_EQ(joined(lint()), "");

    // Published again from the same two releases: the patches stored are taken as they are.
    const std::filesystem::path from_second =
        releases / ("patches/" + sha256_of(second) + "-" + sha256_of(third));
    const auto written = std::filesystem::last_write_time(from_second);
    said = publish("3b", third, 3);
    EXPECT_EQ(patches().items.size(), 2u) << body;
    EXPECT_EQ(std::filesystem::last_write_time(from_second), written);
    EXPECT_NE(said.find("(stored before)"), std::string::npos) << said;
}

TEST_F(Patches, LintDecodesEachPatchAgainstTheFileItNames) {
    const std::string first = filler(big, 1);
    const std::string second = recompiled(first, 1);
    publish("1", first);
    publish("2", second);
    const json_value listed = patches();
    ASSERT_EQ(listed.items.size(), 1u);
    const std::filesystem::path stored = releases / listed.items[0].text_or("path", "");
    // A patch of another pair under this one's name: its bytes are what its digest names, so only
    // decoding finds it.
    const std::string other =
        make_patch(releases / ("files/" + sha256_of(first)), releases / ("files/" + sha256_of(first)), 29);
    write(stored, other);
    const std::string listed_text =
        "\"size\": " + std::to_string(static_cast<std::uint64_t>(listed.items[0].number_or("size", 0))) +
        ", \"sha256\": \"" + listed.items[0].text_or("sha256", "") + "\"";
    const std::size_t at = body.find(listed_text);
    ASSERT_NE(at, std::string::npos);
    body.replace(at, listed_text.size(),
                 "\"size\": " + std::to_string(other.size()) + ", \"sha256\": \"" + sha256_of(other) + "\"");
    const std::string findings = joined(lint_patches(body, releases));
    EXPECT_NE(findings.find("windows.files[0].patches[0]: decoded against files/" + sha256_of(first)),
              std::string::npos)
        << findings;

    // Bytes that are not the listed ones: the digest names them.
    write(stored, "not a patch");
    EXPECT_NE(joined(lint_patches(body, releases)).find("the stored patch's digest is"), std::string::npos);
}

// A listed size no file has: lint decodes no more than the stored file holds, and reports.
TEST_F(Patches, LintBoundsItsDecodingByTheStoredFile) {
    const std::string first = filler(big, 1);
    publish("1", first);
    publish("2", recompiled(first, 1));
    ASSERT_EQ(patches().items.size(), 1u);
    const std::string listed = "\"size\": " + std::to_string(big) + ",";
    const std::size_t at = body.find(listed);
    ASSERT_NE(at, std::string::npos) << body;
    body.replace(at, listed.size(), "\"size\": 1e15,");
    std::vector<std::string> findings;
    ASSERT_NO_THROW(findings = lint());
    const std::string said = joined(findings);
    EXPECT_NE(said.find("windows.files[0].size: the stored file holds " + std::to_string(big) + " bytes"),
              std::string::npos)
        << said;
    // The patch itself decodes to the stored file: nothing to say of it.
    EXPECT_EQ(said.find("patches[0]"), std::string::npos) << said;
}

TEST_F(Patches, PruneClearsPatchesNoKeptReleaseNamesAndARollbackKeepsItsOwn) {
    const std::string first = filler(big, 1);
    const std::string second = recompiled(first, 1);
    const std::string third = recompiled(second, 2);
    publish("1", first);
    publish("2", second);
    const std::vector<std::uint64_t> serials = history_serials(releases);
    ASSERT_EQ(serials.size(), 2u);
    publish("3", third);
    const std::filesystem::path one_two =
        releases / ("patches/" + sha256_of(first) + "-" + sha256_of(second));
    const std::filesystem::path two_three =
        releases / ("patches/" + sha256_of(second) + "-" + sha256_of(third));
    ASSERT_TRUE(std::filesystem::exists(one_two));
    ASSERT_TRUE(std::filesystem::exists(two_three));

    // Release 2 again: its entry's patch from release 1 stays listed and on the site.
    rollback_input back{folder / "site", serials[0], test_keys::private_pem_path("a"), 7};
    ASSERT_EQ(joined(roll_back(back)), "");
    json_value listed = patches();
    ASSERT_EQ(listed.items.size(), 1u) << body;
    EXPECT_EQ(listed.items[0].text_or("from", ""), sha256_of(first));
    EXPECT_EQ(joined(lint()), "");

    // Keeping the newest entry (the rollback): release 3's patch goes, release 2's stays.
    std::vector<std::string> removed;
    EXPECT_EQ(joined(prune_site(
                  folder / "site", 1,
                  [&removed](const std::filesystem::path& path) { removed.push_back(path_utf8(path)); })),
              "");
    EXPECT_FALSE(std::filesystem::exists(two_three)) << joined(removed);
    EXPECT_TRUE(std::filesystem::exists(one_two)) << joined(removed);
}

}  // namespace
