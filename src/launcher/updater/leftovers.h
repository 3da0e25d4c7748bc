#pragma once
// The ".new" files earlier runs left in the game folder: those of files the release still lists
// may hold its proven bytes and are kept for the check; the others can never be moved anywhere.

#include "launcher/updater/manifest.h"

#include <filesystem>
#include <string_view>
#include <vector>

// Removes every plain file named X + ".new" directly in `game_folder`, or in a folder of a listed
// name, whose X is neither one of
// `listed` nor `pack_name` (as Windows compares names; an empty `pack_name` keeps no pack).
void remove_leftovers(const std::filesystem::path& game_folder, const std::vector<file_entry>& listed,
                      std::string_view pack_name);
