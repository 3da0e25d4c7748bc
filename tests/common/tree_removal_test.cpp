// A folder taken off with everything in it: paths past what plain Windows paths reach, a file
// marked read-only, and a link inside whose target must stay.

#include "common/tree_removal.h"

#include "common/long_path.h"
#include "folder_link.h"
#include "scratch.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(TreeRemoval, TakesOffTreesPastPlainPathsAndReadOnlyFiles) {
    const std::filesystem::path root = scratch::work() / "removal";
    remove_tree(root);
    std::filesystem::path deep = root;
    for (char letter : std::string("abcde")) deep /= std::string(90, letter);
    ASSERT_GE(deep.native().size(), 450u);
    std::filesystem::create_directories(long_path(deep));
    scratch::write(long_path(deep / "level.pak"), "deep");
    scratch::write(root / "readonly.cfg", "fixed");
    std::filesystem::permissions(root / "readonly.cfg", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);

    EXPECT_TRUE(remove_tree(root));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(root)));
    // Gone already: nothing to take off, and still true.
    EXPECT_TRUE(remove_tree(root));
}

// A link in the tree leads out of it: what it reaches is never removed with the tree.
TEST(TreeRemoval, NeverFollowsALink) {
    const std::filesystem::path outside = scratch::folder("removal_outside");
    scratch::write(outside / "keep.txt", "not the game's");
    const std::filesystem::path root = scratch::work() / "linked";
    remove_folder_link(root / "to_outside");
    remove_tree(root);
    scratch::write(root / "game.dat", "the game's");
    if (!make_folder_link(outside, root / "to_outside")) GTEST_SKIP() << "no folder links here";

    remove_tree(root);
    EXPECT_EQ(scratch::read(outside / "keep.txt"), "not the game's");
    EXPECT_FALSE(scratch::exists(root / "game.dat"));
    remove_folder_link(root / "to_outside");
}

}  // namespace
