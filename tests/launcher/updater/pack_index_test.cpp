// Reading the local pictures pack's table into an index of sheet digests.

#include "launcher/updater/pack_index.h"

#include "scratch.h"
#include "test_pack.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(PackIndex, FindsEverySheetByTheDigestOfItsBytes) {
    const auto folder = scratch::folder("index_valid");
    const std::string a = test_pack::sheet_bytes(100, 1), b = test_pack::sheet_bytes(1, 2), empty;
    const test_pack::pack pack = test_pack::make({a, b, empty});
    scratch::write(folder / "pictures.tpak", pack.bytes);

    const pack_index index = read_pack_index(folder / "pictures.tpak");
    ASSERT_EQ(index.size(), 3u);
    for (const auto& sheet : pack.sheets) {
        ASSERT_EQ(index.count(sheet.sha256), 1u);
        EXPECT_EQ(index.at(sheet.sha256).offset, sheet.offset);
        EXPECT_EQ(index.at(sheet.sha256).size, sheet.size);
    }
}

TEST(PackIndex, ALongTableOfUnevenSheetsIsIndexedWhole) {
    // Long enough, and uneven enough, that the table is digested in parts.
    const auto folder = scratch::folder("index_long");
    std::vector<std::string> sheets;
    for (int i = 0; i < 300; ++i)
        sheets.push_back(test_pack::sheet_bytes(i % 7 == 0 ? 5000 : 8 + i % 50, static_cast<unsigned>(i)));
    const test_pack::pack pack = test_pack::make(sheets);
    scratch::write(folder / "pictures.tpak", pack.bytes);

    const pack_index index = read_pack_index(folder / "pictures.tpak");
    ASSERT_EQ(index.size(), pack.sheets.size());
    for (const auto& sheet : pack.sheets) {
        ASSERT_EQ(index.count(sheet.sha256), 1u);
        EXPECT_EQ(index.at(sheet.sha256).offset, sheet.offset);
    }
}

TEST(PackIndex, KeepsTheLaterOfTwoEqualSheetsAndSkipsUnreadableOnes) {
    const auto folder = scratch::folder("index_duplicates");
    const std::string same = test_pack::sheet_bytes(64, 7), other = test_pack::sheet_bytes(64, 8);
    test_pack::pack pack = test_pack::make({same, other, same});
    // Point the second entry past the end of the file: its bytes cannot be read.
    pack.bytes[20 + 24 + 16 + 4] = '\x7f';
    scratch::write(folder / "pictures.tpak", pack.bytes);

    const pack_index index = read_pack_index(folder / "pictures.tpak");
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index.at(pack.sheets[2].sha256).offset, pack.sheets[2].offset);
    EXPECT_EQ(index.count(pack.sheets[1].sha256), 0u);
}

TEST(PackIndex, ADamagedTableCostsNoMoreThanOneMoreReadingOfThePack) {
    // Entries outside the file are never read, and overlapping entries stop being read once their
    // sizes add up to the pack's size: at most one more reading of the file, however long the table.
    const std::uint64_t size = 1000;
    const std::vector<pack_sheet> listed = {
        {100, 300},      {1001, 1},  {900, 101}, {UINT64_MAX, 5}, {999, UINT32_MAX},
        {0, 1000 - 300}, {400, 100}, {0, 1},     {0, 0},          {1000, 0},
    };
    const std::vector<pack_sheet> read = sheets_worth_reading(listed, size);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].offset, 100u);
    EXPECT_EQ(read[1].size, 700u);

    const std::vector<pack_sheet> whole_file(99'999, pack_sheet{0, size});
    std::uint64_t bytes = 0;
    for (const pack_sheet& sheet : sheets_worth_reading(whole_file, size)) bytes += sheet.size;
    EXPECT_LE(bytes, size);
}

TEST(PackIndex, ATableOfOverlappingWholeFileEntriesKeepsWhatTheFileHolds) {
    const auto folder = scratch::folder("index_overlapping");
    const std::string a = test_pack::sheet_bytes(5000, 1), b = test_pack::sheet_bytes(3000, 2);
    test_pack::pack pack = test_pack::make({a, b});
    // Entries 3 to 2000 each claim the whole pack; the two real sheets move behind the longer table.
    const std::uint64_t head = pack_head_size(2000);
    std::string damaged = pack_header_bytes(3, 2000);
    damaged += pack_entry_bytes({head, a.size()});
    damaged += pack_entry_bytes({head + a.size(), b.size()});
    for (int i = 2; i < 2000; ++i) damaged += pack_entry_bytes({0, head + a.size() + b.size()});
    damaged += a + b;
    scratch::write(folder / "pictures.tpak", damaged);

    const pack_index index = read_pack_index(folder / "pictures.tpak");
    EXPECT_EQ(index.count(pack.sheets[0].sha256), 1u);
    EXPECT_EQ(index.count(pack.sheets[1].sha256), 1u);
    EXPECT_LE(index.size(), 3u);
}

TEST(PackIndex, AnUnusablePackGivesAnEmptyIndex) {
    const auto folder = scratch::folder("index_unusable");
    const test_pack::pack good =
        test_pack::make({test_pack::sheet_bytes(10, 1), test_pack::sheet_bytes(10, 2)});

    std::string not_tpak = good.bytes;
    not_tpak[0] = 'X';
    std::string too_many = test_pack::make({}).bytes;  // a header only, then claim 100000 sheets
    too_many.replace(8, 4, std::string("\xA0\x86\x01\x00", 4));
    too_many += std::string(24 * 3, '\0');
    std::string most_but_short = too_many;  // 99999 sheets claimed, three entries there
    most_but_short.replace(8, 4, std::string("\x9F\x86\x01\x00", 4));
    const std::string short_table = good.bytes.substr(0, 20 + 24 + 23);

    const std::pair<const char*, std::string> cases[] = {
        {"empty file", ""},
        {"short header", good.bytes.substr(0, 19)},
        {"not TPAK", not_tpak},
        {"100000 sheets", too_many},
        {"99999 sheets, short table", most_but_short},
        {"short table", short_table},
    };
    for (const auto& [what, bytes] : cases) {
        scratch::write(folder / "pictures.tpak", bytes);
        EXPECT_TRUE(read_pack_index(folder / "pictures.tpak").empty()) << what;
    }
    EXPECT_TRUE(read_pack_index(folder / "missing.tpak").empty());
}

// The rebuild uses the check's index only while the pack is the file the check read; one moved
// into its place in between (another program, a run stopped during its moves) is read afresh.
TEST(PackIndex, AKeptIndexServesOnlyThePackItWasReadFrom) {
    const auto folder = scratch::folder("index_kept");
    const std::string a = test_pack::sheet_bytes(1000, 91), b = test_pack::sheet_bytes(1000, 92);
    const test_pack::pack first = test_pack::make({a}), second = test_pack::make({b});
    scratch::write(folder / "pictures.tpak", first.bytes);
    const kept_pack_index kept = keep_pack_index(folder / "pictures.tpak");
    ASSERT_EQ(kept.index.count(first.sheets[0].sha256), 1u);

    EXPECT_EQ(current_pack_index(folder / "pictures.tpak", kept).count(first.sheets[0].sha256), 1u);
    scratch::write(folder / "pictures.tpak.new", second.bytes);
    std::filesystem::rename(folder / "pictures.tpak.new", folder / "pictures.tpak");
    const pack_index now = current_pack_index(folder / "pictures.tpak", kept);
    EXPECT_EQ(now.count(first.sheets[0].sha256), 0u);
    EXPECT_EQ(now.count(second.sheets[0].sha256), 1u);
}

}  // namespace
