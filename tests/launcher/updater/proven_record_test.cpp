// The record of proven files: which files a run reads and which it fetches, for each way a file or
// the record itself can change between runs; and the rule that dates an entry.

#include "launcher/updater/proven_record.h"

#include "common/file_marks.h"
#include "launcher/updater/manifest.h"
#include "launcher/updater/retry.h"
#include "launcher/updater/sync.h"
#include "log_capture.h"
#include "recorded_retry.h"
#include "release/launcher_names.h"
#include "scratch.h"
#include "test_release.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Different lengths and letters keep the two files apart by size as well as by digest. The first
// is the file most cases alter, so the second stays vouched for unless the record itself is
// refused.
const std::string first_bytes(70'000, 'a');
const std::string second_bytes(50'000, 'b');

json_value manifest_of(const std::string& files) {
    json_value manifest;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. A manifest that does not parse is marked as a failure here and still
    // returned.
    EXPECT_TRUE(parse_manifest("{\"windows\":{\"files\":[" + files + "]}}", manifest));
    return manifest;
}

// Same size, other bytes: only the digest tells it from the first.
std::string same_size_other(const std::string& bytes) {
    std::string other = bytes;
    // Flips the lowest bit of the middle byte: in the 70,000 letters of the first file, byte
    // 35,000 turns from 'a' (0x61) into 0x60. The input must not be empty, or there is no byte to
    // flip.
    other[other.size() / 2] ^= 1;
    return other;
}

// Puts `bytes` in the file and its last write time back as it was.
void write_with_time_put_back(const fs::path& path, const std::string& bytes) {
    // Taken before the write, which moves it. Putting it back leaves size and last write time as
    // recorded when the new bytes have the old length.
    const fs::file_time_type time = fs::last_write_time(path);
    scratch::write(path, bytes);
    fs::last_write_time(path, time);
}

// One way to disturb an installed folder between two runs. The change gets the second installed
// folder too, for the case that borrows its record.
struct change_case {
    const char* what;
    std::function<void(const fs::path& game, const fs::path& other_game)> change;
    const char* reads;  // the log's count of files vouched for and read
    // How many files the run after the change downloads. It can be lower than the number read: a
    // lost record costs two reads and no download, since the files themselves are still right.
    std::size_t fetched;
};

// Each case goes through four runs on one folder: one installs, one shows that the record vouches
// for both files, one follows the change, and a last one shows that the third left a usable record
// behind.
TEST(ProvenRecord, ReadsAndFetchesOnlyWhatTheRecordCannotVouchFor) {
    const test_release::release site("record/");
    const json_value manifest = manifest_of(site.publish("first.dat", first_bytes, "r/first.dat") + "," +
                                            site.publish("second.dat", second_bytes, "r/second.dat"));
    const std::vector<change_case> cases = {
        {"nothing", [](const fs::path&, const fs::path&) {}, "2 files vouched for by the record, 0 read", 0},
        {"content and time",
         [](const fs::path& game, const fs::path&) { scratch::write(game / "first.dat", "other bytes"); },
         "1 files vouched for by the record, 1 read", 1},
        {"content with its time put back",
         [](const fs::path& game, const fs::path&) {
             // Size and last write time both match the record here, so the run has to notice
             // through something else in the mark, such as the change time.
             write_with_time_put_back(game / "first.dat", same_size_other(first_bytes));
         },
         "1 files vouched for by the record, 1 read", 1},
        {"replaced by a file of the same size and time",
         [](const fs::path& game, const fs::path&) {
             // Made inside the game folder so that the rename stays on one volume. The rename then
             // puts a different file under the old name, with the size and last write time the
             // record expects.
             const fs::path other = game / "elsewhere";
             scratch::write(other, same_size_other(first_bytes));
             fs::last_write_time(other, fs::last_write_time(game / "first.dat"));
             fs::rename(other, game / "first.dat");
         },
         "1 files vouched for by the record, 1 read", 1},
        {"record damaged",
         [](const fs::path& game, const fs::path&) {
             std::string text = scratch::read(game / record_file_name);
             // One flipped bit makes the whole record worthless, not just the entry it falls in: 0
             // files are vouched for, not 1.
             text[text.size() / 2] ^= 1;
             scratch::write(game / record_file_name, text);
         },
         "0 files vouched for by the record, 2 read", 0},
        {"record cut short",
         [](const fs::path& game, const fs::path&) {
             const std::string text = scratch::read(game / record_file_name);
             // Needs a record longer than 80 characters, as a smaller size would wrap around and
             // keep the whole text. Two entries with a 64-character digest each are well above
             // that.
             scratch::write(game / record_file_name, text.substr(0, text.size() - 80));
         },
         "0 files vouched for by the record, 2 read", 0},
        {"record of another folder",
         [](const fs::path& game, const fs::path& other_game) {
             // This text is intact and lists the same names and digests, so only its tie to the
             // folder it was written for can refuse it.
             scratch::write(game / record_file_name, scratch::read(other_game / record_file_name));
         },
         "0 files vouched for by the record, 2 read", 0},
        {"record missing", [](const fs::path& game, const fs::path&) { fs::remove(game / record_file_name); },
         "0 files vouched for by the record, 2 read", 0},
    };
    // Installed once, before the loop. The cases only read its record, so they can share it.
    const fs::path other_game = scratch::folder("record-other");
    ASSERT_EQ(sync_game_files(site.site_base_url(), manifest, other_game, {}, single_attempt()).end,
              sync_end::current);
    for (const change_case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path game = scratch::folder("record-game");
        ASSERT_EQ(sync_game_files(site.site_base_url(), manifest, game, {}, single_attempt()).end,
                  sync_end::current);
        {
            // The first start after the install reads nothing it has just proven.
            const log_capture log;
            ASSERT_EQ(sync_game_files(site.site_base_url(), manifest, game, {}, single_attempt()).end,
                      sync_end::current);
            EXPECT_TRUE(log.has("2 files vouched for by the record, 0 read")) << log.all();
        }
        c.change(game, other_game);
        // A new capture, so that the lines of the run before the change cannot satisfy the check:
        // the "nothing" case expects the very same count as that run.
        const log_capture log;
        const sync_result result =
            sync_game_files(site.site_base_url(), manifest, game, {}, single_attempt());
        EXPECT_EQ(result.end, sync_end::current);
        EXPECT_TRUE(log.has(c.reads)) << log.all();
        EXPECT_EQ(result.fetched.size(), c.fetched);
        // Holds for every case: an altered file was fetched again, and where only the record
        // changed the file was never touched.
        EXPECT_EQ(scratch::read(game / "first.dat"), first_bytes);
        // What this run read is vouched for by the next.
        const log_capture after;
        sync_game_files(site.site_base_url(), manifest, game, {}, single_attempt());
        EXPECT_TRUE(after.has("2 files vouched for by the record, 0 read")) << after.all();
    }
}

// Forges a record that vouches for damaged bytes, shows that a plain run accepts it and fetches
// nothing, then that a run at the every_byte depth reads the file regardless, finds the wrong
// digest and fetches it once.
TEST(ProvenRecord, EveryByteReadsWhatTheRecordVouchesForAndRepairs) {
    const test_release::release site("record-repair/");
    const json_value manifest = manifest_of(site.publish("first.dat", first_bytes, "r/first.dat"));
    const fs::path game = scratch::folder("record-repair");
    ASSERT_EQ(sync_game_files(site.site_base_url(), manifest, game, {}, single_attempt()).end,
              sync_end::current);
    // A change no mark shows: the record is told the damaged file's mark is the proven one.
    proven_record record = proven_record::load(game);
    ASSERT_EQ(record.entries().size(), 1u);
    // A copy, not a reference: its digest is handed to prove() below for the same name.
    const proven_entry proven = record.entries().at("first.dat");
    write_with_time_put_back(game / "first.dat", same_size_other(first_bytes));
    file_mark now;
    ASSERT_TRUE(mark_of(game / "first.dat", now));
    // Pairs the damaged file's present mark with the good file's digest. The recorded time is set
    // well past both of the mark's times, or the entry would count as proven too soon after a
    // write and vouch for nothing.
    record.prove("first.dat", now, proven.sha256, std::max(now.written, now.changed) + 1'000'000'000);
    ASSERT_TRUE(record.save(game));

    EXPECT_TRUE(sync_game_files(site.site_base_url(), manifest, game, {}, single_attempt()).fetched.empty());
    EXPECT_NE(scratch::read(game / "first.dat"), first_bytes) << "a plain run trusts the record";

    const log_capture log;
    const sync_result repaired =
        sync_game_files(site.site_base_url(), manifest, game, {}, single_attempt(), check_depth::every_byte);
    EXPECT_EQ(repaired.end, sync_end::current);
    EXPECT_EQ(repaired.fetched.size(), 1u);
    EXPECT_TRUE(log.has("0 files vouched for by the record, 1 read")) << log.all();
    EXPECT_EQ(scratch::read(game / "first.dat"), first_bytes);
}

// An entry vouches only if the mark is unchanged and the recorded time is at least one resolution
// past the mark's latest time, here 1,000. With a resolution of 2,000, a record at 2,500 is too
// early and one at 3,000 is just enough. A write within the same tick could otherwise leave the
// mark as it was.
TEST(ProvenRecord, AnEntryVouchesOnlyForTheSameMarkProvenAfterItsTimesSettled) {
    const std::string digest(64, 'c');
    const file_mark mark{1, 2, 3, 1'000, 900};
    struct dating_case {
        const char* what;
        file_mark now;
        std::uint64_t recorded;
        std::uint64_t resolution;
        bool vouches;
    };
    // Each of these marks differs from the proven one in a single field, and is tried with a
    // recorded time late enough to vouch, so the mismatch alone must refuse it.
    file_mark moved_size = mark;
    moved_size.size = 4;
    file_mark other_file = mark;
    other_file.number = 7;
    file_mark changed = mark;
    changed.changed = 950;
    const std::vector<dating_case> cases = {
        {"proven well after its last write", mark, 5'000, 1, true},
        {"proven in the clock tick of its last write", mark, 1'000, 1, false},
        {"last write after the clock was read", mark, 999, 1, false},
        {"within the volume's resolution", mark, 2'500, 2'000, false},
        {"just past the volume's resolution", mark, 3'000, 2'000, true},
        {"size moved", moved_size, 5'000, 1, false},
        {"another file", other_file, 5'000, 1, false},
        {"times put back, change time moved", changed, 5'000, 1, false},
    };
    for (const dating_case& c : cases) {
        SCOPED_TRACE(c.what);
        proven_record record;
        record.prove("a.dat", mark, digest, c.recorded);
        // An entry that does not vouch gives an empty string instead of the digest.
        EXPECT_EQ(record.vouched("a.dat", c.now, c.resolution), c.vouches ? digest : "");
    }
}

TEST(ProvenRecord, ReadsBackOnlyItsOwnWholeText) {
    const file_mark folder{5, 6};
    proven_record record;
    // The space in the name checks that reading the text back does not split the name there.
    record.prove("a b.dat", file_mark{1, 2, 3, 4, 5}, std::string(64, 'd'), 9);
    record.prove("line\nend.dat", file_mark{1, 2, 3, 4, 5}, std::string(64, 'd'), 9);
    record.set_cursor("a b.dat");
    const std::string text = record.text(folder);

    const proven_record back = proven_record::parse(text, folder);
    ASSERT_EQ(back.entries().size(), 1u) << "a name with a line end is not recorded";
    EXPECT_EQ(back.entries().at("a b.dat").mark, (file_mark{1, 2, 3, 4, 5}));
    EXPECT_EQ(back.entries().at("a b.dat").recorded, 9u);
    EXPECT_EQ(back.cursor(), "a b.dat");

    std::string other_platform = text;
    // Expects the mark kind to stand in the text: if it were absent, find would give npos and
    // replace would throw.
    other_platform.replace(other_platform.find(file_mark_kind), std::string(file_mark_kind).size(), "other");
    EXPECT_TRUE(proven_record::parse(other_platform, folder).entries().empty());
    // The text is whole, but the folder's mark differs in one value, 7 for 6, and no entry is
    // kept.
    EXPECT_TRUE(proven_record::parse(text, file_mark{5, 7}).entries().empty());
    // Losing even the last character refuses the whole text, so a partly written record never
    // yields some of its entries.
    EXPECT_TRUE(proven_record::parse(text.substr(0, text.size() - 1), folder).entries().empty());
}

}  // namespace
