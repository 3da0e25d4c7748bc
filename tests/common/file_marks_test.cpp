// Marking many files at once must give each the very mark it has alone: the record of proven files
// is written from one and checked against the other.

#include "common/file_marks.h"

#include "folder_link.h"
#include "scratch.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

std::optional<file_mark> alone(const std::filesystem::path& path) {
    file_mark mark;
    if (!mark_of(path, mark)) return std::nullopt;
    return mark;
}

TEST(FileMarks, ManyAtOnceEqualEachAlone) {
    remove_folder_link(scratch::work() / "marks" / "linked");
    const std::filesystem::path root = scratch::folder("marks");
    scratch::write(root / "game.exe", "the game");
    scratch::write(root / "data" / "maps" / "north.map", "north");
    scratch::write(root / "data" / "maps" / "south.map", "south, longer");
    scratch::write(root / "data" / "sounds.pak", "sounds");
    std::filesystem::create_directories(root / "data" / "empty");
    const std::filesystem::path outside = scratch::folder("marks_outside");
    scratch::write(outside / "elsewhere.pak", "not here");
    const bool linked = make_folder_link(outside, root / "linked");

    struct case_row {
        const char* what;
        std::filesystem::path path;
        bool marked;
    };
    const std::vector<case_row> cases = {
        {"a file at the top", root / "game.exe", true},
        {"a file two folders down", root / "data" / "maps" / "south.map", true},
        {"its neighbour", root / "data" / "maps" / "north.map", true},
        {"a file one folder down", root / "data" / "sounds.pak", true},
        {"a missing file", root / "data" / "maps" / "west.map", false},
        {"a file in a missing folder", root / "nowhere" / "game.exe", false},
        {"a folder", root / "data" / "empty", false},
        {"a link to a folder", root / "linked", false},
        // Windows finds the file whatever the case; elsewhere this is another, missing file. Either
        // way the two ways of marking must agree.
        {"a name in other letter case", root / "DATA" / "Sounds.PAK",
         alone(root / "DATA" / "Sounds.PAK").has_value()},
    };
    std::vector<std::filesystem::path> paths;
    for (const case_row& row : cases) paths.push_back(row.path);
    const std::vector<std::optional<file_mark>> marks = marks_of(paths);

    ASSERT_EQ(marks.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (!linked && cases[i].path == root / "linked") continue;
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(marks[i].has_value(), cases[i].marked);
        EXPECT_EQ(marks[i], alone(cases[i].path));
    }
    // Files of one folder are told apart, not given one folder-wide mark.
    EXPECT_NE(marks[1]->number, marks[2]->number);
    EXPECT_NE(marks[1]->size, marks[2]->size);
    remove_folder_link(root / "linked");
}

TEST(FileMarks, ARewriteMovesTheMark) {
    const std::filesystem::path root = scratch::folder("marks_rewrite");
    scratch::write(root / "a.dat", "first");
    const std::vector<std::optional<file_mark>> before = marks_of({root / "a.dat"});
    scratch::write(root / "a.dat", "second and longer");
    const std::vector<std::optional<file_mark>> after = marks_of({root / "a.dat"});
    ASSERT_TRUE(before[0] && after[0]);
    EXPECT_NE(before[0], after[0]);
    EXPECT_EQ(after[0], alone(root / "a.dat"));
}

}  // namespace
