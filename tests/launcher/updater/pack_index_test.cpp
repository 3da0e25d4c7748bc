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

}  // namespace
