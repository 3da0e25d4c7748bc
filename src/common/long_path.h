#pragma once
// Paths in the game folder reach past the 260 characters Windows's plain paths stop at: a long
// absolute path is handed to the system in the form that has no such bound.

#include <filesystem>

// On Windows, an absolute `path` of 200 characters or more as "\\?\C:\..." (or "\\?\UNC\server\..."
// for a share), its separators made backslashes and its "." and ".." parts resolved, which that
// form no longer does; a shorter or relative one as it is. Elsewhere `path` as it is.
std::filesystem::path long_path(const std::filesystem::path& path);

// `path` (absolute) in the "\\?\" form whatever its length, for a walk that appends names to it
// deeper than 260 characters; elsewhere `path` as it is.
std::filesystem::path extended_path(const std::filesystem::path& path);
