#pragma once
// Reads and judges the build folder before anything is published.

#include <filesystem>
#include <string>
#include <vector>

struct build_file {
    std::string name;  // UTF-8
    std::filesystem::path path;
};

struct build_listing {
    std::vector<build_file> files;   // the game's files, sorted by name, without the pictures pack
    std::filesystem::path pictures;  // "pictures.tpak" when the build holds one, else empty
};

// Lists the build folder. Appends a problem for everything the launcher would mishandle: a
// sub-folder, a name that is unsafe on Windows, two names Windows takes for one file, a name the
// launcher uses for its own files beside the game's.
build_listing list_build(const std::filesystem::path& folder, std::vector<std::string>& problems);
