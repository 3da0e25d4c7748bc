#pragma once
// A game release as the tests describe it (file names to bytes, the pack's sheets), published
// with torvale-release's own code and compared with a game folder afterwards.

#include "digest.h"
#include "release/release.h"
#include "tool_fixtures.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>

struct game_release {
    std::string version;
    std::map<std::string, std::string> files;  // UTF-8 name -> bytes
    std::vector<std::string> sheets;           // the pictures pack's sheets; none: no pack
};

// Writes the release's build folder afresh under `work` and publishes it to `site`.
inline void publish(const game_release& release, const std::filesystem::path& work,
                    const std::filesystem::path& site) {
    const std::filesystem::path build = work / "build";
    std::filesystem::remove_all(build);
    std::filesystem::create_directories(build);
    for (const auto& [name, bytes] : release.files) scratch::write(build / utf8_path(name), bytes);
    if (!release.sheets.empty()) scratch::write(build / "pictures.tpak", fixtures::pack_of(release.sheets));
    std::string problems;
    for (const std::string& problem : publish_release({build, site, {}, {}, release.version}))
        problems += problem + "\n";
    ASSERT_EQ(problems, "");
}

// The game folder holds the release's files and pack, byte for byte.
inline void expect_game_holds(const std::filesystem::path& game, const game_release& release) {
    for (const auto& [name, bytes] : release.files)
        EXPECT_TRUE(scratch::read(game / utf8_path(name)) == bytes) << name << " differs from the release";
    if (release.sheets.empty()) return;
    const std::string pack = fixtures::pack_of(release.sheets);
    EXPECT_TRUE(scratch::read(game / "pictures.tpak") == pack) << "pictures.tpak differs from the release";
    EXPECT_EQ(scratch::read(game / "pictures.sha256"), sha256_of(pack));
}

// The game's names in a folder, sorted, without the launcher's own "torvale.*" files (the lock,
// which on Linux stays between runs, the record of proven files, the kept copies): no game file
// may bear such a name.
inline std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (!path_utf8(entry.path().filename()).starts_with("torvale."))
            names.push_back(path_utf8(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}
