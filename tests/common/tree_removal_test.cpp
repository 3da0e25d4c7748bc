// A folder taken off with everything in it: paths past what plain Windows paths reach, a file
// marked read-only, and a link inside whose target must stay.

#include "common/tree_removal.h"

#include "common/long_path.h"
#include "folder_link.h"
#include "scratch.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(TreeRemoval, TakesOffDeepTreesAndLinksButNotWhatTheyReach) {
    const std::filesystem::path outside = scratch::folder("removal_outside");
    scratch::write(outside / "keep.txt", "not the game's");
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
    const bool linked = make_folder_link(outside, root / "to_outside");

    EXPECT_TRUE(remove_tree(root));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(root)));
    EXPECT_EQ(scratch::read(outside / "keep.txt"), "not the game's");
    if (!linked) GTEST_SKIP() << "no folder links here: the link's part was not tried";
    // Gone already, and nothing to take off: still true.
    EXPECT_TRUE(remove_tree(root));
}

}  // namespace
