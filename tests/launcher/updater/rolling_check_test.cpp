// The rolling check: a share of the recorded bytes per start, going on where the last start
// stopped and round again; a damaged file that kept its mark found and left for the next run to
// fetch; a stop ends it at once.

#include "launcher/updater/rolling_check.h"

#include "common/file_marks.h"
#include "launcher/updater/manifest.h"
#include "launcher/updater/proven_record.h"
#include "launcher/updater/retry.h"
#include "launcher/updater/sync.h"
#include "recorded_retry.h"
#include "scratch.h"
#include "test_release.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Ten files of one size: a share is one file.
std::vector<std::string> names() {
    // Gives "a.dat" to "j.dat" in alphabetical order, the order in which the share test expects
    // the check to read them.
    std::vector<std::string> all;
    for (char c = 'a'; c < 'a' + 10; ++c) all.push_back(std::string(1, c) + ".dat");
    return all;
}

// The content follows from the name alone, so a test can rebuild the right bytes at any time; each
// name starts with another letter, so no two files share a digest.
std::string bytes_of(const std::string& name) {
    return std::string(30'000, name[0]);
}

struct installed {
    json_value manifest;
    fs::path game;
    std::string site;
};

// Publishes the ten files and runs one real sync into a scratch folder, which also leaves the
// proven record that the tests load. The checks here are EXPECT because gtest's ASSERT macros need
// a function returning void.
installed install(const test_release::release& site, const std::string& folder) {
    std::string files;
    for (const std::string& name : names())
        files += (files.empty() ? "" : ",") + site.publish(name, bytes_of(name), "r/" + name);
    installed result;
    EXPECT_TRUE(parse_manifest("{\"windows\":{\"files\":[" + files + "]}}", result.manifest));
    result.game = scratch::folder(folder);
    result.site = site.site_base_url();
    EXPECT_EQ(sync_game_files(result.site, result.manifest, result.game, {}, single_attempt()).end,
              sync_end::current);
    return result;
}

// The file damaged in place while the record is told it still stands as proven.
void damage_unseen(const fs::path& game, const std::string& name) {
    // A failed ASSERT in here ends only this helper, not the test that called it.
    proven_record record = proven_record::load(game);
    // A copy, so the digest of the good bytes is still at hand when the entry is proven anew
    // below.
    const proven_entry proven = record.entries().at(name);
    std::string damaged = bytes_of(name);
    // One flipped bit turns the eleventh 'c' of "c.dat" into 'b': the size stays 30,000 and only
    // the digest can tell.
    damaged[10] ^= 1;
    scratch::write(game / name, damaged);
    file_mark now;
    ASSERT_TRUE(mark_of(game / name, now));
    // Pairs the damaged file's own mark with the old digest. The mark has to be taken after the
    // write, or the record would no longer match the file and a plain run would notice.
    record.prove(name, now, proven.sha256, std::max(now.written, now.changed) + 1'000'000'000);
    ASSERT_TRUE(record.save(game));
}

TEST(RollingCheck, ReadsAShareEachStartGoingOnWhereItStoppedAndRound) {
    const test_release::release site("rolling/share/");
    const installed game = install(site, "rolling-share");
    const std::atomic<bool> stop{false};
    std::vector<std::string> read_order;
    // With ten files and one read per start, the twelve expected names match only while
    // rolling_check_starts is 10.
    for (std::size_t start = 0; start < rolling_check_starts + 2; ++start) {
        const rolling_outcome outcome = roll_check(game.game, stop);
        EXPECT_EQ(outcome.files_read, 1u);
        EXPECT_EQ(outcome.bytes_read, 30'000u);
        EXPECT_TRUE(outcome.damaged.empty());
        // Loaded from disk each time, so this also shows that the cursor, the name of the last
        // file read, was saved.
        read_order.push_back(proven_record::load(game.game).cursor());
    }
    std::vector<std::string> expected = names();
    expected.push_back("a.dat");
    expected.push_back("b.dat");
    EXPECT_EQ(read_order, expected) << "every file within the stated number of starts, then round again";
}

TEST(RollingCheck, FindsADamagedFileThatKeptItsMarkAndTheNextRunFetchesIt) {
    const test_release::release site("rolling/damage/");
    const installed game = install(site, "rolling-damage");
    damage_unseen(game.game, "c.dat");
    proven_record record = proven_record::load(game.game);
    // The check goes on after the cursor, so its single share is "c.dat".
    record.set_cursor("b.dat");
    ASSERT_TRUE(record.save(game.game));
    // A plain run trusts the record.
    EXPECT_TRUE(sync_game_files(game.site, game.manifest, game.game, {}, single_attempt()).fetched.empty());

    const std::atomic<bool> stop{false};
    const rolling_outcome outcome = roll_check(game.game, stop);
    EXPECT_EQ(outcome.damaged, std::vector<std::string>{"c.dat"});
    // The check itself fetches nothing; this ordinary run, which trusted the record before, now
    // fetches that one file.
    const sync_result repaired = sync_game_files(game.site, game.manifest, game.game, {}, single_attempt());
    ASSERT_EQ(repaired.fetched.size(), 1u);
    EXPECT_EQ(repaired.fetched[0].name, "c.dat");
    EXPECT_EQ(scratch::read(game.game / "c.dat"), bytes_of("c.dat"));
}

TEST(RollingCheck, AStopEndsItBeforeItReadsAndKeepsTheCursor) {
    const test_release::release site("rolling/stop/");
    const installed game = install(site, "rolling-stop");
    proven_record record = proven_record::load(game.game);
    record.set_cursor("e.dat");
    ASSERT_TRUE(record.save(game.game));
    // Set before the call, so not even the first share is read and the saved cursor must stay at
    // "e.dat".
    const std::atomic<bool> stop{true};
    const rolling_outcome outcome = roll_check(game.game, stop);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.bytes_read, 0u);
    EXPECT_EQ(proven_record::load(game.game).cursor(), "e.dat");
}

}  // namespace
