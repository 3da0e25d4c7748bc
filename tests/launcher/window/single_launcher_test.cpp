// A second launcher for the same game folder gives way to the first.
#include "launcher/window/single_launcher.h"

#include <gtest/gtest.h>

namespace {

TEST(SingleLauncher, ASecondLauncherOfTheSameFolderGivesWay) {
    const std::wstring folder = L"C:\\users\\player\\Torvale\\game\\";
    ASSERT_TRUE(become_the_launcher(folder));
    // The same folder, however it is spelt, has its launcher already.
    EXPECT_FALSE(become_the_launcher(L"c:\\Users\\PLAYER\\torvale\\GAME\\"));
    EXPECT_FALSE(become_the_launcher(folder));

    // The swap lets go while the new launcher starts, and takes it back when that start failed.
    let_go_of_the_launcher();
    take_back_the_launcher();
    EXPECT_FALSE(become_the_launcher(folder));
    let_go_of_the_launcher();
    EXPECT_TRUE(become_the_launcher(folder));
    let_go_of_the_launcher();
}

}  // namespace
