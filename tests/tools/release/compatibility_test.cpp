// A site with chunk indexes or patches still updates the launchers already out there: the manifest
// reading of the launcher before chunk indexes (a copy kept as it was) lists every file of such a
// release exactly as it would without the members, and the path it fetches holds the file's bytes.
#include "digest.h"
#include "fixtures/manifest_3df4689.h"
#include "release/chunk_store.h"
#include "release/manifest_signature.h"
#include "release/release.h"
#include "test_keys.h"
#include "tool_fixtures.h"

#include <gtest/gtest.h>
#include <map>

namespace {

using fixtures::filler;

// The 3 MiB game and the pack exactly at the threshold get a chunk index, the 11-byte config none,
// so one manifest shows the old reader entries with the member and entries without it. What it
// lists is then checked against the bytes that went into the build folder.
TEST(ChunkIndexCompatibility, TheLauncherBeforeIndexesListsEveryFileOfAReleaseWithThem) {
    const std::filesystem::path folder = scratch::folder("compatibility");
    const std::map<std::string, std::string> build = {
        {"torvale3d.exe", filler(3 * 1024 * 1024, 1)},
        {"data.pak", filler(chunked_file_threshold, 2)},
        {"small.cfg", "a few bytes"},
    };
    for (const auto& [name, bytes] : build) scratch::write(folder / "build" / name, bytes);
    std::string problems;
    for (const std::string& problem : publish_release({folder / "build", folder / "site", {}, {}, "1"}))
        problems += problem + "\n";
    ASSERT_EQ(problems, "");
    const std::filesystem::path releases = folder / "site/play/releases";
    const std::string body = scratch::read(releases / "manifest.json");
    // Without this the test could pass on a release that carries no index at all and so shows
    // nothing about reading one.
    ASSERT_NE(body.find("\"chunks\": {"), std::string::npos) << body;

    json_value manifest;
    ASSERT_TRUE(at_3df4689::parse_manifest(body, manifest));
    const std::vector<at_3df4689::file_entry> listed = at_3df4689::listed_files(manifest);
    // The loop below walks only what the reader listed, so a file it dropped shows up here, in the
    // count.
    ASSERT_EQ(listed.size(), build.size());
    for (const at_3df4689::file_entry& entry : listed) {
        SCOPED_TRACE(entry.name);
        const auto source = build.find(entry.name);
        ASSERT_NE(source, build.end());
        EXPECT_EQ(entry.sha256, sha256_of(source->second));
        EXPECT_EQ(entry.size, source->second.size());
        EXPECT_TRUE(entry.size_listed);
        // The entry's digest was tied to the build's bytes above, so a match here means the plain
        // path holds the whole file, not an index or a part of it.
        EXPECT_EQ(sha256_of(scratch::read(releases / entry.path)), entry.sha256);
    }
}

TEST(PatchCompatibility, TheLauncherBeforeIndexesListsEveryFileOfAReleaseWithPatches) {
    const std::filesystem::path folder = scratch::folder("patch_compatibility");
    const std::string first = filler(2 * 1024 * 1024, 1);
    std::string second = first;
    // One byte in every 4,099 is changed from offset 5 on: 512 bytes spread over the 2 MiB, about
    // four in each 16 KiB stretch. Little differs in total, yet no long run stays equal, which
    // suits a patch rather than reused chunks. XOR with a nonzero value never leaves a byte as it
    // was.
    for (std::size_t at = 5; at < second.size(); at += 4'099) second[at] ^= 0x5a;
    std::string problems;
    // Both rounds publish to the same site, so the second has a release before it to make patches
    // from.
    for (const std::string& game : {first, second}) {
        scratch::write(folder / "build/torvale3d.exe", game);
        scratch::write(folder / "build/small.cfg", game == first ? "one" : "two");
        for (const std::string& problem :
             publish_release({folder / "build", folder / "site", {}, {}, game == first ? "1" : "2"}))
            problems += problem + "\n";
    }
    ASSERT_EQ(problems, "");
    const std::filesystem::path releases = folder / "site/play/releases";
    const std::string body = scratch::read(releases / "manifest.json");
    // Only a manifest that really lists a patch puts the old reader to the test.
    ASSERT_NE(body.find("\"patches\": [{"), std::string::npos) << body;

    json_value manifest;
    ASSERT_TRUE(at_3df4689::parse_manifest(body, manifest));
    const std::vector<at_3df4689::file_entry> listed = at_3df4689::listed_files(manifest);
    ASSERT_EQ(listed.size(), 2u);
    for (const at_3df4689::file_entry& entry : listed) {
        SCOPED_TRACE(entry.name);
        const std::string wanted = entry.name == "torvale3d.exe" ? second : "two";
        EXPECT_EQ(entry.sha256, sha256_of(wanted));
        EXPECT_EQ(entry.size, wanted.size());
        // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of 2 MiB.
        EXPECT_TRUE(scratch::read(releases / entry.path) == wanted);
    }
}

// A launcher from before manifest patches asks for the manifest and its signature only: beside the
// patches they are still served whole, signed, and read as that launcher reads them.
TEST(ManifestPatchCompatibility, TheLauncherBeforeManifestPatchesReadsASiteWithThemAsBefore) {
    const std::filesystem::path folder = scratch::folder("manifest_patch_compatibility");
    std::string problems;
    for (const char* version : {"1", "2", "3"}) {
        scratch::write(folder / "build/torvale3d.exe", std::string("game ") + version);
        // The assets are the same in each version and only the game's bytes change, so the three
        // manifests are long and mostly alike.
        for (int n = 0; n < 30; ++n)
            scratch::write(folder / "build" / ("asset" + std::to_string(n) + ".bin"),
                           "asset " + std::to_string(n));
        release_input input{folder / "build", folder / "site", {}, {}, version};
        input.key = test_keys::private_pem_path("a");
        input.expires_days = 7;
        for (const std::string& problem : publish_release(input)) problems += problem + "\n";
    }
    ASSERT_EQ(problems, "");
    const std::filesystem::path releases = folder / "site/play/releases";
    // After the third publication there is one patch for each earlier manifest, 1 and 2; the
    // newest needs none.
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(releases / "manifest-patches"), {}), 2);

    const std::string body = scratch::read(releases / "manifest.json");
    const manifest_verdict verdict = check_signed_manifest(
        body, scratch::read(releases / "manifest.json.sig"), {test_keys::public_key("a")}, 0, seconds_now());
    EXPECT_TRUE(verdict.accepted) << verdict.refusal;
    json_value manifest;
    ASSERT_TRUE(at_3df4689::parse_manifest(body, manifest));
    const std::vector<at_3df4689::file_entry> listed = at_3df4689::listed_files(manifest);
    // Thirty assets and the game.
    ASSERT_EQ(listed.size(), 31u);
    for (const at_3df4689::file_entry& entry : listed) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(sha256_of(scratch::read(releases / entry.path)), entry.sha256);
    }
    // The loop above only holds each entry against its own path, which an older release would pass
    // too; this shows that the listing is release 3's.
    EXPECT_NE(std::find_if(listed.begin(), listed.end(),
                           [](const at_3df4689::file_entry& entry) {
                               return entry.name == "torvale3d.exe" && entry.sha256 == sha256_of("game 3");
                           }),
              listed.end());
}

}  // namespace
