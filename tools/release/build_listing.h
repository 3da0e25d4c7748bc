#pragma once
// Reads and judges the build folder before anything is published.

#include <filesystem>
#include <string>
#include <vector>

struct build_file {
    std::string name;  // UTF-8, its folders "/"-separated
    std::filesystem::path path;
};

struct build_listing {
    std::vector<build_file> files;   // the game's files, sorted by name, without the pictures pack
    std::filesystem::path pictures;  // "pictures.tpak" when the build holds one, else empty
};

// Lists the build folder and every folder in it. Appends a problem for everything the launcher
// would mishandle: a path that breaks a rule of release/game_path_rules.h (a flat build's names
// judged first as launchers from before folders read them), a link to a folder, an empty folder.
build_listing list_build(const std::filesystem::path& folder, std::vector<std::string>& problems);
