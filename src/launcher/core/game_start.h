#pragma once
// Starting the game: the one place that knows its executable's name and logs its start.

#include <string>

// The game's executable, as the release names it in the game folder.
inline constexpr char game_file_name[] = "torvale3d.exe";

// Starts the game from `game_folder` (which ends in a backslash) and logs that it started or why
// not. True when its process was created (Windows).
bool start_game(const std::wstring& game_folder);
