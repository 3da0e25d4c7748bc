// The site's patches to its manifest: written line by line so a few changed entries cost a few
// lines, and kept leading to the current manifest by every publication, rollback and prune.
#include "release/manifest_patches.h"

#include "common/failure.h"
#include "common/sha256.h"
#include "release/history.h"
#include "release/lint.h"
#include "release/manifest_limits.h"
#include "release/manifest_patch.h"
#include "release/manifest_writer.h"
#include "release/release.h"
#include "test_keys.h"
#include "tool_fixtures.h"

#include <gtest/gtest.h>
#include <random>
#include <set>

namespace {

namespace fs = std::filesystem;

// On failure the reason is returned in place of the text, so a comparison with the wanted manifest
// prints why the patch did not apply.
std::string applied(std::string_view old_manifest, std::string_view patch) {
    std::string made;
    // Cleared first so that last_failure can only speak of this call.
    clear_failure();
    const bool ok = apply_manifest_patch_to_text(old_manifest, patch, made, manifest_max_bytes);
    return ok ? made : "failed: " + last_failure();
}

// The same pair gives the same digest in every run, and another release number gives an unrelated
// one: digest_of(13, 1) hashes "13/1" and digest_of(13, 2) hashes "13/2". Such digests do not
// compress, which the size bound below counts on.
std::string digest_of(std::size_t n, unsigned release) {
    return sha256_hex(std::to_string(n) + "/" + std::to_string(release));
}

// Two releases built here with the same file count differ in the digests of the changed entries
// and in the values taken from the serial. Paths, sizes and the launcher depend on nothing else,
// so every other entry renders to the same line.
manifest_content release_of(std::size_t files, const std::set<std::size_t>& changed, std::uint64_t serial) {
    manifest_content content{"v" + std::to_string(serial), serial, serial + 86400, true, {}, {}, {}};
    for (std::size_t n = 0; n < files; ++n)
        content.files.push_back({"data/level" + std::to_string(n % 7) + "/asset" + std::to_string(n) + ".bin",
                                 digest_of(n, changed.count(n) ? 2 : 1), 1000 + n});
    content.launcher = manifest_launcher{digest_of(0, 9), 123456};
    return content;
}

TEST(ManifestPatches, AFewChangedEntriesCostAboutTheirLinesAndAnyEditRebuildsExactly) {
    const std::string old_manifest = render_manifest(release_of(5'000, {}, 100));
    std::set<std::size_t> changed;
    for (std::size_t n = 13; n < 5'000; n += 97) changed.insert(n);  // 52 scattered entries
    manifest_content next = release_of(5'000, changed, 101);
    // Erased before the insertion, so 2,000 still indexes the unshifted list. That entry is not
    // one of the 52 changed, since 2,000 - 13 is no multiple of 97, and all 52 new digests stay in
    // the manifest; the inserted file brings the 53rd.
    next.files.erase(next.files.begin() + 2'000);  // one gone
    next.files.insert(next.files.begin() + 40, manifest_file{"data/new.bin", digest_of(1, 3), 5});
    const std::string new_manifest = render_manifest(next);
    const std::string patch = write_manifest_patch(old_manifest, new_manifest);
    EXPECT_EQ(applied(old_manifest, patch), new_manifest);
    // A digest's 64 hex digits hold 32 bytes: 53 new ones are at least 1,696 bytes.
    EXPECT_LT(patch.size(), 53u * 32 + 1'200) << "the manifest is " << new_manifest.size() << " bytes";

    // Lines of few kinds ("]" and "}" stand in many places), edited at random: exact every time.
    std::mt19937 random(7);
    // Forty lines drawn from six kinds must repeat, so a line's text does not tell which of its
    // copies in the old manifest it matches.
    const std::vector<std::string> kinds = {"]\n", "}\n", "  {\"a\": 1},\n", "x\n", "y\n", "\n"};
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<std::string> lines;
        for (int i = 0; i < 40; ++i) lines.push_back(kinds[random() % kinds.size()]);
        std::string before;
        for (const std::string& line : lines) before += line;
        // At most five edits on 40 lines, so the list cannot run empty and the remainder by
        // lines.size() below is always defined.
        for (int edits = random() % 6; edits > 0; --edits) {
            const std::size_t at = random() % lines.size();
            switch (random() % 3) {
            case 0:
                lines.erase(lines.begin() + static_cast<long>(at));
                break;
            case 1:
                lines.insert(lines.begin() + static_cast<long>(at), kinds[random() % kinds.size()]);
                break;
            default:
                lines[at] = "changed " + std::to_string(round) + "\n";
            }
        }
        std::string after;
        for (const std::string& line : lines) after += line;
        // About one round in four ends in a line without a newline, so the last line's missing end
        // has to be rebuilt too.
        if (random() % 4 == 0) after += "no line end";
        // The generator has a fixed seed, so a failing round fails again in the next run, and the
        // trace gives its number.
        ASSERT_EQ(applied(before, write_manifest_patch(before, after)), after);
    }
}

// Each test publishes to a site of its own and reads the result back from disk. The forty assets
// stay the same through all releases; only torvale3d.exe changes, rewritten by publish.
class ManifestPatchSite : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named after the running test, so tests of this fixture do not share a
        // site.
        folder = scratch::folder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        releases = folder / "site/play/releases";
        for (int n = 0; n < 40; ++n)
            scratch::write(folder / "build" / ("asset" + std::to_string(n) + ".bin"),
                           "asset " + std::to_string(n));
        scratch::write(folder / "launcher.exe", fixtures::windows_x64_executable("launcher"));
    }

    // Writes a game file that differs for each version, publishes it signed, and returns the
    // reported lines. A dry run still rewrites the build folder's torvale3d.exe; it is the site
    // that must stay untouched.
    std::vector<std::string> publish(const std::string& version, bool dry_run = false) {
        scratch::write(folder / "build/torvale3d.exe", "game " + version);
        release_input input{folder / "build", folder / "site", folder / "launcher.exe", {}, version};
        input.key = test_keys::private_pem_path("a");
        input.expires_days = 7;
        input.new_key = true;  // the fixture's launcher carries no keys
        input.dry_run = dry_run;
        std::vector<std::string> lines;
        input.report = [&lines](const std::string& line) { lines.push_back(line); };
        EXPECT_EQ(publish_release(input), std::vector<std::string>{});
        return lines;
    }

    std::string history_entry(std::uint64_t serial) const {
        return scratch::read(releases / "manifests" / (std::to_string(serial) + ".json"));
    }

    // The patches' sources, checked to lead to the current manifest.
    std::set<std::uint64_t> sources() const {
        const std::string current = scratch::read(releases / "manifest.json");
        std::set<std::uint64_t> found;
        // With an error code, a folder that does not exist yields an empty iteration instead of an
        // exception, so a site without patches gives an empty set.
        std::error_code error;
        for (const fs::directory_entry& entry :
             fs::directory_iterator(releases / "manifest-patches", error)) {
            bool known = false;
            for (const std::uint64_t serial : history_serials(releases)) {
                const std::string old_manifest = history_entry(serial);
                // A patch is stored under the SHA-256 of the manifest it starts from. The name
                // does not hold the serial, so each history entry is hashed until one fits.
                if (sha256_hex(old_manifest) != entry.path().filename().string()) continue;
                known = true;
                found.insert(serial);
                EXPECT_EQ(applied(old_manifest, scratch::read(entry.path())), current) << serial;
            }
            // A patch that starts from no manifest in the history fails the test here, as no
            // player's manifest known to the site could use it.
            EXPECT_TRUE(known) << entry.path();
        }
        return found;
    }

    // Takes the first entries in the order history_serials gives, so it relies on that order being
    // newest first. The current manifest is recognized by its content, not its serial, and does
    // not use up the count.
    std::set<std::uint64_t> newest_below_current(std::size_t count) const {
        const std::string current = scratch::read(releases / "manifest.json");
        std::set<std::uint64_t> newest;
        for (const std::uint64_t serial : history_serials(releases))
            if (history_entry(serial) != current && newest.size() < count) newest.insert(serial);
        return newest;
    }

    fs::path folder;
    fs::path releases;
};

TEST_F(ManifestPatchSite, PublicationsRollbackAndPruneKeepEveryPatchLeadingToTheCurrentManifest) {
    publish("1");
    EXPECT_TRUE(sources().empty());
    for (int n = 2; n <= 6; ++n) {
        const std::vector<std::string> lines = publish(std::to_string(n));
        SCOPED_TRACE("after release " + std::to_string(n));
        // Release n has n - 1 predecessors, so release 2 expects one patch, and the number grows
        // until manifest_patch_sources caps it.
        EXPECT_EQ(sources(), newest_below_current(std::min<std::size_t>(n - 1, manifest_patch_sources)));
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.starts_with("manifest patches (") && line.find("from serial") != std::string::npos;
        }));
    }
    const std::vector<std::string> dry = publish("7", true);
    EXPECT_TRUE(std::any_of(dry.begin(), dry.end(), [](const std::string& line) {
        return line.find("manifest patches (") != std::string::npos &&
               line.find("; from serial") != std::string::npos;
    }));
    const std::set<std::uint64_t> before_dry_run = sources();
    // Six releases leave five predecessors, so this holds only while manifest_patch_sources is at
    // most 5. A larger limit needs more releases in the loop above.
    EXPECT_EQ(before_dry_run.size(), manifest_patch_sources) << "a dry run writes nothing";

    const std::vector<std::uint64_t> serials = history_serials(releases);
    // The history lists the newest first, so back() is release 1, the furthest rollback possible
    // here.
    rollback_input back{folder / "site", serials.back(), test_keys::private_pem_path("a"), 7};
    ASSERT_EQ(roll_back(back), std::vector<std::string>{});
    EXPECT_EQ(sources(), newest_below_current(manifest_patch_sources)) << "the rollback's own patches";

    // Read after the rollback, which replaced the manifest; both lint calls before the damage
    // judge the patches against this text.
    const std::string current = scratch::read(releases / "manifest.json");
    EXPECT_TRUE(lint_manifest_patches(current, releases).empty());
    std::vector<fs::path> removed;
    ASSERT_EQ(prune_site(folder / "site", 2, [&removed](const fs::path& path) { removed.push_back(path); }),
              std::vector<std::string>{});
    // The two newest entries are the current one and its predecessor: one patch stays.
    EXPECT_EQ(sources(), newest_below_current(1));
    // Of the patches present before the prune only one stays, so exactly the others must be
    // reported as removed from this folder.
    EXPECT_EQ(std::count_if(
                  removed.begin(), removed.end(),
                  [](const fs::path& path) { return path.parent_path().filename() == "manifest-patches"; }),
              static_cast<long>(manifest_patch_sources - 1));
    EXPECT_TRUE(lint_manifest_patches(current, releases).empty());

    // lint names a patch that would not rebuild the manifest, and one from no kept manifest.
    const fs::path kept_patch = fs::directory_iterator(releases / "manifest-patches")->path();
    std::string damaged = scratch::read(kept_patch);
    // Flipping one bit in the middle surely changes the patch while its length stays the same.
    damaged[damaged.size() / 2] ^= 1;
    scratch::write(kept_patch, damaged);
    // The name has the form of a digest, but no manifest in the history hashes to it.
    scratch::write(releases / "manifest-patches" / std::string(64, 'a'), "stray");
    const std::vector<std::string> findings = lint_manifest_patches(current, releases);
    ASSERT_EQ(findings.size(), 2u);
    // The order of a directory listing is unspecified, so each finding may carry either of the two
    // messages.
    for (const std::string& finding : findings)
        EXPECT_TRUE(finding.find("fetch the whole") != std::string::npos ||
                    finding.find("starts from no manifest of the history") != std::string::npos)
            << finding;

    // A site going unsigned keeps no patch: nothing would prove what one makes.
    scratch::write(folder / "build/torvale3d.exe", "game unsigned");
    release_input plain{folder / "build", folder / "site", folder / "launcher.exe", {}, "unsigned"};
    plain.unsigned_on_purpose = true;
    ASSERT_EQ(publish_release(plain), std::vector<std::string>{});
    // is_empty throws when the path does not exist, so this also requires the folder itself to
    // remain.
    EXPECT_TRUE(fs::is_empty(releases / "manifest-patches"));
}

}  // namespace
