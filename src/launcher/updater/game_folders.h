#pragma once
// The folders of a release with folders, on the player's disk. They are made under the game folder
// as files need them and nowhere else: a folder in the way that is a link, a junction or any other
// reparse point would carry the game's files to wherever it points, so it is never followed.

#include "launcher/updater/manifest.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The folders the listed names lie in, each as its "/"-ended name ("" for the game folder's top),
// every folder on the way included, in a parent-first order.
std::vector<std::string> listed_folders(const std::vector<file_entry>& listed);

// Why a listed folder cannot be written in: "" when every one is a plain folder or not there yet.
std::string folder_in_the_way(const std::filesystem::path& game_folder,
                              const std::vector<file_entry>& listed);

// Makes the folders `name` lies in, one part at a time, each only where nothing is; false, with the
// reason noted (common/failure.h), when one cannot be made or something else stands at its name.
bool make_game_folders(const std::filesystem::path& game_folder, std::string_view name);

// Whether the run must leave the game folder as it is: a manifest with folders that is refused,
// or one of its folders in the way. The reason is logged and noted.
bool tree_blocked(const json_value& manifest, const std::filesystem::path& game_folder);
