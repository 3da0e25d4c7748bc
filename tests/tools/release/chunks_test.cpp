// torvale-release's chunk indexes: written beside the files for big ones, reused, named by the
// manifest, judged by lint, counted by the dry run and cleared by prune.
#include "common/files.h"
#include "common/json.h"
#include "digest.h"
#include "release/chunk_file.h"
#include "release/chunk_store.h"
#include "release/history.h"
#include "release/lint.h"
#include "release/release.h"
#include "test_keys.h"
#include "tool_fixtures.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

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

const json_value* entry_named(const json_value& manifest, const std::string& name) {
    for (const json_value& entry : manifest.member("windows").member("files").items)
        if (entry.text_or("name", "") == name) return &entry;
    return nullptr;
}

// The bytes of `next`'s chunks that a copy of `old` lacks, with the chunker's parameters for `next`.
std::uint64_t new_chunk_bytes(const std::string& old, const std::string& next) {
    const chunk_parameters parameters = chunk_parameters_for_size(next.size());
    std::set<std::string> held;
    for (const chunk_entry& chunk : chunk_bytes(old, parameters).chunks)
        held.insert(std::string(chunk.sha256.begin(), chunk.sha256.end()));
    std::uint64_t bytes = 0;
    for (const chunk_entry& chunk : chunk_bytes(next, parameters).chunks)
        if (!held.count(std::string(chunk.sha256.begin(), chunk.sha256.end()))) bytes += chunk.length;
    return bytes;
}

class Chunks : public ::testing::Test {
protected:
    void SetUp() override {
        folder = scratch::folder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        releases = folder / "site/play/releases";
    }

    // Publishes the build folder's files as they stand; the problems, the reports and the warnings.
    std::string publish(const std::string& version, bool dry_run = false) {
        write(folder / "build/torvale3d.exe", "game");
        release_input input{folder / "build", folder / "site", {}, {}, version};
        // Signed, so that a rollback can publish a release again.
        input.key = test_keys::private_pem_path("a");
        input.expires_days = 7;
        input.new_key = true;
        input.dry_run = dry_run;
        // The chunk road alone: a patch from the release before would take over its figures.
        input.patches_from = 0;
        std::string said;
        input.report = [&said](const std::string& line) { said += line + "\n"; };
        input.warn = [&said](const std::string& line) { said += "warning: " + line + "\n"; };
        const std::vector<std::string> problems = publish_release(input);
        EXPECT_EQ(joined(problems), "") << version;
        return said;
    }

    json_value manifest() {
        body = read(releases / "manifest.json");
        json_value parsed;
        EXPECT_TRUE(parse_json(body.data(), body.size(), parsed)) << body;
        return parsed;
    }

    std::vector<std::string> lint() {
        std::vector<std::string> findings = lint_manifest(body);
        for (const auto& more : {lint_stored_sizes(body, releases), lint_chunk_indexes(body, releases)})
            findings.insert(findings.end(), more.begin(), more.end());
        return findings;
    }

    std::filesystem::path folder;
    std::filesystem::path releases;
    std::string body;
};

TEST_F(Chunks, FilesFromTheThresholdUpGetTheIndexOfTheirBytes) {
    const std::string below = filler(chunked_file_threshold - 1, 1);
    const std::string at = filler(chunked_file_threshold, 2);
    const std::string above = filler(big + 12345, 3);
    write(folder / "build/below.bin", below);
    write(folder / "build/at.bin", at);
    write(folder / "build/above.bin", above);
    publish("1");
    const json_value parsed = manifest();

    EXPECT_EQ(entry_named(parsed, "below.bin")->member("chunks").kind, json_kind::null);
    EXPECT_EQ(entry_named(parsed, "torvale3d.exe")->member("chunks").kind, json_kind::null);
    for (const auto& [name, bytes] : {std::pair{"at.bin", &at}, std::pair{"above.bin", &above}}) {
        SCOPED_TRACE(name);
        const json_value& chunks = entry_named(parsed, name)->member("chunks");
        ASSERT_EQ(chunks.kind, json_kind::object);
        const std::string path = chunks.text_or("path", "");
        EXPECT_EQ(path, "chunks/" + sha256_of(*bytes));
        const std::string stored = read(releases / path);
        EXPECT_EQ(chunks.text_or("sha256", ""), sha256_of(stored));
        EXPECT_EQ(chunks.number_or("size", -1), static_cast<double>(stored.size()));
        EXPECT_TRUE(stored ==
                    chunk_index_bytes(chunk_bytes(*bytes, chunk_parameters_for_size(bytes->size()))));
        chunk_index index;
        EXPECT_TRUE(read_chunk_index(stored, index));
        // Within the overhead the format promises: a head and 36 bytes a 16 KiB chunk.
        EXPECT_LT(stored.size(), bytes->size() / 400);
    }
    EXPECT_EQ(joined(lint()), "");
}

// The index goes in with the files: a site that cannot take it keeps serving its release.
TEST_F(Chunks, AnIndexThatCannotBeWrittenStopsThePublicationBeforeTheManifest) {
    write(folder / "build/torvale3d.exe", "game");
    write(folder / "build/big.bin", filler(big, 4));
    write(releases / "chunks", "a file where the folder of indexes should be");
    const std::string problems = joined(publish_release({folder / "build", folder / "site", {}, {}, "1"}));
    EXPECT_NE(problems.find("cannot write"), std::string::npos) << problems;
    EXPECT_NE(problems.find("chunks"), std::string::npos) << problems;
    EXPECT_FALSE(std::filesystem::exists(releases / "manifest.json"));
}

TEST_F(Chunks, AnIndexAlreadyThereIsReusedAndAnUnusableOneWrittenAgain) {
    const std::string bytes = filler(big, 5);
    write(folder / "build/big.bin", bytes);
    publish("1");
    const std::filesystem::path index = releases / ("chunks/" + sha256_of(bytes));
    const std::string first = read(index);
    const auto long_ago = std::filesystem::last_write_time(index) - std::chrono::hours(24);
    std::filesystem::last_write_time(index, long_ago);

    write(folder / "build/small.txt", "a new small file");
    EXPECT_EQ(publish("2").find("warning"), std::string::npos);
    EXPECT_EQ(std::filesystem::last_write_time(index), long_ago);
    EXPECT_EQ(std::string(entry_named(manifest(), "big.bin")->member("chunks").text_or("sha256", "")),
              sha256_of(first));

    // Cut short on the site (an interrupted copy): the next publication puts it right.
    write(index, first.substr(0, first.size() - 36));
    const std::string said = publish("3");
    EXPECT_NE(said.find("warning: chunks/" + sha256_of(bytes) + " is not a usable index"), std::string::npos)
        << said;
    EXPECT_TRUE(read(index) == first);
    EXPECT_EQ(joined(lint()), "");
}

// Each way an index can fail its file, found and placed; the member's digest follows the edited
// index so that only the fault of the case shows, but for the case that is about the digest.
TEST_F(Chunks, LintFindsEveryIndexThatDoesNotDescribeItsFile) {
    const std::string bytes = filler(big, 6);
    write(folder / "build/big.bin", bytes);
    publish("1");
    manifest();
    const std::string published = body;
    const std::string path = "chunks/" + sha256_of(bytes);
    const std::string good = read(releases / path);
    const chunk_index index = chunk_bytes(bytes, chunk_parameters_for_size(bytes.size()));

    chunk_index wrong_digest = index;
    wrong_digest.chunks[1].sha256[0] ^= 1;
    chunk_index short_lengths = index;
    short_lengths.chunks[2].length -= 1;
    chunk_index unknown = index;
    unknown.parameters.average_size += 1024;
    // Cut every 20 KiB: the lengths add up and the digests match, but no launcher cuts so.
    chunk_index fixed_cuts{index.parameters, bytes.size(), {}};
    for (std::size_t at = 0; at < bytes.size(); at += 20 * 1024) {
        const std::string piece = bytes.substr(at, 20 * 1024);
        fixed_cuts.chunks.push_back({static_cast<std::uint32_t>(piece.size()), {}});
        const std::string digest = sha256_of(piece);
        for (std::size_t i = 0; i < 32; ++i)
            fixed_cuts.chunks.back().sha256[i] =
                static_cast<std::uint8_t>(std::stoi(digest.substr(2 * i, 2), nullptr, 16));
    }
    struct faulty {
        const char* label;
        std::string index;
        std::string listed;  // the member's digest; empty: the index's own
        const char* says;
    };
    const std::vector<faulty> cases = {
        {"digest_not_listed", good, sha256_of("another index"),
         ".chunks.sha256: the stored index's digest is"},
        {"chunk_digest", chunk_index_bytes(wrong_digest), "", "chunk 1 (bytes "},
        {"lengths", chunk_index_bytes(short_lengths), "",
         "the chunk index's lengths do not describe its file"},
        {"parameters", chunk_index_bytes(unknown), "",
         "the chunk index has parameters this launcher does not cut with"},
        {"other_file", chunk_index_bytes(chunk_bytes(bytes.substr(0, big / 2), index.parameters)), "",
         "describes a file of 1048576 bytes"},
        {"cut_elsewhere", chunk_index_bytes(fixed_cuts), "", "not cut where the chunker cuts"},
        {"not_an_index", "an index", "", "not a chunk index"},
    };
    for (const faulty& c : cases) {
        SCOPED_TRACE(c.label);
        write(releases / path, c.index);
        body = published;
        body.replace(body.find(sha256_of(good)), 64, c.listed.empty() ? sha256_of(c.index) : c.listed);
        // The size member follows the index too: that fault is lint_stored_sizes's own.
        const std::string size = std::to_string(good.size());
        body.replace(body.find("\"size\": " + size), 8 + size.size(),
                     "\"size\": " + std::to_string(c.index.size()));
        const std::string findings = joined(lint());
        EXPECT_NE(
            findings.find("windows.files[0]" + std::string(c.says[0] == '.' ? "" : ".chunks: ") + c.says),
            std::string::npos)
            << findings;
        EXPECT_EQ(std::count(findings.begin(), findings.end(), '\n'), 1) << findings;
    }
}

TEST_F(Chunks, TheDryRunAndThePublicationCountNewChunksNotWholeFiles) {
    const std::string old = filler(big, 7);
    write(folder / "build/big.bin", old);
    write(folder / "build/moved.bin", filler(big, 8));
    publish("1");
    std::string next = old;
    next.replace(big / 2, 100, filler(100, 9));
    // Inserted bytes shift everything after them: the chunks after the insertion are found again.
    std::string shifted = filler(big, 8);
    shifted.insert(1000, "a few inserted bytes");
    write(folder / "build/big.bin", next);
    write(folder / "build/moved.bin", shifted);

    const std::uint64_t edit = new_chunk_bytes(old, next);
    const std::uint64_t insertion = new_chunk_bytes(filler(big, 8), shifted);
    EXPECT_GT(edit, 0u);
    EXPECT_LT(edit, 3 * 64 * 1024u);
    EXPECT_LT(insertion, 3 * 64 * 1024u);
    const std::uint64_t index_size =
        chunk_index_bytes(chunk_bytes(next, chunk_parameters_for_size(big))).size();
    const std::uint64_t shifted_index =
        chunk_index_bytes(chunk_bytes(shifted, chunk_parameters_for_size(shifted.size()))).size();
    const std::uint64_t fetch = edit + index_size + insertion + shifted_index;

    const std::string dry = publish("2", true);
    for (const std::string& line :
         {"changed big.bin (2097152 bytes; " + std::to_string(edit) +
              " bytes of new chunks and the index's " + std::to_string(index_size) + " bytes)",
          "a player on the current release fetches: " + std::to_string(fetch) + " bytes"})
        EXPECT_NE(dry.find(line), std::string::npos) << line << "\n" << dry;

    const std::string said = publish("2");
    const std::string total = std::to_string(2 * big + 20 + 4);
    EXPECT_NE(said.find("release 2: " + total +
                        " bytes; a player on the previous release (1) fetches at most " +
                        std::to_string(fetch) + " bytes"),
              std::string::npos)
        << said;

    // Without the old file's index its bytes are cut; without either, the whole file is counted.
    std::filesystem::remove(releases / ("chunks/" + sha256_of(next)));
    std::filesystem::remove(releases / ("chunks/" + sha256_of(shifted)));
    std::filesystem::remove(releases / ("files/" + sha256_of(shifted)));
    write(folder / "build/big.bin", old);
    write(folder / "build/moved.bin", filler(big, 8));
    const std::string back = publish("3", true);
    EXPECT_NE(back.find("changed big.bin (2097152 bytes; " + std::to_string(new_chunk_bytes(next, old))),
              std::string::npos)
        << back;
    EXPECT_NE(
        back.find("changed moved.bin (2097152 bytes; the old copy's chunks are unknown: counted whole)"),
        std::string::npos)
        << back;
}

TEST_F(Chunks, PruneClearsIndexesNoKeptReleaseNamesAndARollbackNamesThemAgain) {
    const std::string first = filler(big, 10);
    const std::string second = filler(big, 11);
    write(folder / "build/big.bin", first);
    publish("1");
    const std::uint64_t first_serial = static_cast<std::uint64_t>(manifest().number_or("serial", 0));
    const std::string first_member = body.substr(body.find("\"chunks\""), 200);
    write(folder / "build/big.bin", second);
    publish("2");
    const std::filesystem::path first_index = releases / ("chunks/" + sha256_of(first));
    const std::filesystem::path second_index = releases / ("chunks/" + sha256_of(second));

    std::vector<std::string> removed;
    const auto note = [&removed](const std::filesystem::path& path) { removed.push_back(path_utf8(path)); };
    EXPECT_EQ(prune_site(folder / "site", 2, note), std::vector<std::string>{});
    EXPECT_EQ(joined(removed), "");

    // Without its index the release cannot be published again as it was.
    const rollback_input rollback{folder / "site", first_serial, test_keys::private_pem_path("a"), 7};
    std::filesystem::rename(first_index, folder / "kept");
    const std::string refused = joined(roll_back(rollback));
    EXPECT_NE(refused.find("chunks/" + sha256_of(first) + " is gone from the site"), std::string::npos)
        << refused;
    std::filesystem::rename(folder / "kept", first_index);

    ASSERT_EQ(joined(roll_back(rollback)), "");
    manifest();
    EXPECT_EQ(body.substr(body.find("\"chunks\""), 200), first_member);
    EXPECT_EQ(joined(lint()), "");

    // The newest kept release is the rollback's: release 2's file and index go, release 1's stay.
    EXPECT_EQ(prune_site(folder / "site", 1, note), std::vector<std::string>{});
    EXPECT_TRUE(std::filesystem::exists(first_index));
    EXPECT_FALSE(std::filesystem::exists(second_index));
    // Named by its folder and name: Windows joins them with either separator.
    EXPECT_TRUE(std::any_of(removed.begin(), removed.end(), [&second](const std::string& line) {
        return line.find("chunks") != std::string::npos && line.find(sha256_of(second)) != std::string::npos;
    })) << joined(removed);
}

}  // namespace
