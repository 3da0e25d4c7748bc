// Names a Linux build folder can hold but Windows cannot, or that Windows takes for something else.
#include "refusal.h"

namespace {

// Each row gives a label for its scratch folder, the entries to create and a text the problems
// must contain. The refused name sits beside a good one in some rows, so a single bad entry must
// stop the whole build.
TEST(Publish, RefusesNamesThatBreakOnWindows) {
    expect_refused({
        {"device", {"ok.dll", "CON"}, "CON"},
        {"device_with_extension", {"aux.dll"}, "aux.dll"},
        {"printer_port", {"LPT1.txt"}, "LPT1.txt"},
        {"trailing_dot", {"game."}, "game."},
        {"trailing_space", {"game "}, "game "},
        {"backslash", {"a\\b.dll"}, "a\\b.dll"},
        {"colon", {"c:x"}, "c:x"},
        {"not_utf8", {"bad\xff.bin"}, "bad"},
        {"same_on_windows", {"Data.bin", "data.BIN"}, "data"},
        {"unreadable", {"ok.dll", "@gone.dll"}, "gone.dll"},
        {"link_outside", {"ok.dll", "^data.pak"}, "data.pak: a link to a file outside the build folder"},
    });
}

// The same in a build with folders, told in the launcher's own sentences.
TEST(Publish, RefusesTreesThatBreakOnWindows) {
    // The expected texts carry the reason, not just the name, so a refusal on other grounds does
    // not count. Each build holds torvale3d.exe, which rules out a missing game as the cause.
    expect_refused({
        {"same_in_folders",
         {"torvale3d.exe", "Data/a.bin", "data/A.BIN"},
         "Windows takes it for the same file as"},
        {"device_in_folder",
         {"torvale3d.exe", "data/LPT1.log"},
         "data/LPT1.log: a part of the path is a name Windows"},
        {"device_as_folder",
         {"torvale3d.exe", "aux/x.bin"},
         "aux/x.bin: a part of the path is a name Windows"},
        {"trailing_dot_folder",
         {"torvale3d.exe", "maps./x.bin"},
         "maps./x.bin: a part of the path ends in a dot"},
    });
}

TEST(Publish, TakesALinkToAFileOfTheBuildItself) {
    const std::filesystem::path folder = scratch::folder("link_inside");
    scratch::write(folder / "build/torvale3d.exe", "game");
    scratch::write(folder / "build/a.dll", "bytes of a");
    // The relative target is resolved from the link's own folder, so b.dll leads to build/a.dll
    // and stays inside the build.
    std::filesystem::create_symlink("a.dll", folder / "build/b.dll");
    EXPECT_TRUE(publish_release({folder / "build", folder / "site", {}, {}, "1"}).empty());
}

}  // namespace
