#pragma once
// Which paths a release with folders may give its game files. The launcher refuses such a manifest
// whole when one path breaks a rule, and the publishing tools refuse the same builds with the same
// sentences: one set of rules, so a site the tools accept is one every launcher that reads folders
// installs.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The member of "windows" that says the release's names may hold folders ("/"-separated parts).
// A launcher that does not know it skips those names.
inline constexpr char folders_member[] = "folders";

// Written into every launcher that reads folders, and looked for by torvale-release in the launcher
// a release with folders lists: an older launcher would skip the folders' files.
inline constexpr std::string_view folders_marker = "torvale-reads-folders:1";

// A release with folders also lists this file at the top of the game folder, under a digest no
// file has and a path the site never serves. A launcher that reads folders passes it over; one
// from before folders takes it for a game file, cannot fetch it, and so moves none of the
// release's files into place rather than a release without its folders.
inline constexpr std::string_view folders_sentinel_name = "torvale.folders";
inline constexpr std::string_view folders_sentinel_sha256 =
    "0000000000000000000000000000000000000000000000000000000000000000";
inline constexpr std::string_view folders_sentinel_path = "files/needs-a-launcher-that-reads-folders";

// The longest path (in UTF-16 units, as Windows counts) a game file may have inside the game folder,
// and the longest part: the launcher writes "X.patch.new" beside X, and a part of a Windows path
// holds at most 255 units.
inline constexpr std::size_t game_path_most_units = 1024;
inline constexpr std::size_t game_part_most_units = 245;

// Why `path` cannot be a game file's path ("" when it can), judged on its own: every "/"-separated
// part a name Windows keeps as written and never takes for a device, the whole within the bounds.
std::string game_path_rule_broken(std::string_view path);

// Why a file at the top of the game folder may not bear `name`, flat release or not: the launcher
// keeps its own files there ("torvale." and any case, its record of the serial, the pack's digest).
// "" when it may.
std::string top_name_clash(std::string_view name);

// Every rule the paths break, together as well as one by one: each as (the path, the rule's
// sentence), in the order of `paths`, a path's first broken rule only. Beyond the rules of one
// path: no two paths the same file as Windows compares names, no path both a file and a folder,
// the launcher's scratch names kept free in every folder, and the top of the game folder kept free
// of the launcher's own names.
void game_paths_rules_broken(const std::vector<std::string>& paths,
                             const std::function<void(const std::string&, const std::string&)>& broken);

// The first broken rule as "\"PATH\": sentence"; "" when the paths keep every rule.
std::string first_game_paths_rule_broken(const std::vector<std::string>& paths);
