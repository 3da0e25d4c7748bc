/*
 * Sweeps the ".new" files whose targets the release no longer lists. The listed names and the
 * pack's become a set of comparison keys, then the game folder and each listed folder are walked
 * one level deep. A file goes only when its name yields a target and that target's key is not in
 * the set.
 */
#include "launcher/updater/leftovers.h"

#include "common/files.h"
#include "common/log.h"
#include "common/name_case.h"
#include "launcher/updater/game_folders.h"
#include "release/launcher_names.h"

#include <optional>
#include <set>
#include <string>
#include <system_error>

namespace {

std::set<std::u16string> kept_keys(const std::vector<file_entry>& listed, std::string_view pack_name) {
    std::set<std::u16string> keys;
    for (const file_entry& file : listed) keys.insert(same_file_key(file.name));
    if (!pack_name.empty()) keys.insert(same_file_key(pack_name));
    return keys;
}

// The ".new" files directly in `at`, the listed folder `folder` ("" or "/"-ended), no release lists.
void remove_leftovers_in(const std::filesystem::path& at, const std::string& folder,
                         const std::set<std::u16string>& kept) {
    std::error_code error;
    // `increment` overwrites `error`, so an entry whose kind could not be read is skipped without
    // ending the walk; a failed open or step does end it.
    for (std::filesystem::directory_iterator entries(at, error), end; !error && entries != end;
         entries.increment(error)) {
        // `is_regular_file` follows a link to its target, hence the second test.
        if (!entries->is_regular_file(error) || entries->is_symlink(error)) continue;
        const std::u8string name = entries->path().filename().u8string();
        const std::string text = folder + std::string(name.begin(), name.end());
        const std::optional<std::string_view> target = temporary_target(text);
        if (!target || kept.count(same_file_key(*target)) != 0) continue;
        if (remove_file(entries->path()))
            log_line("update: " + text + " removed, left by an earlier release");
    }
}

}  // namespace

void remove_leftovers(const std::filesystem::path& game_folder, const std::vector<file_entry>& listed,
                      std::string_view pack_name) {
    const std::set<std::u16string> kept = kept_keys(listed, pack_name);
    // "data/" is passed on as "data": the closing slash would make `game_file_path` join one more,
    // empty part.
    for (const std::string& folder : listed_folders(listed)) {
        // Only a folder of its own is looked into: a link there leads out of the game folder.
        const std::filesystem::path at =
            folder.empty() ? game_folder : game_file_path(game_folder, folder.substr(0, folder.size() - 1));
        if (folder_kind_at(at) == folder_kind::folder) remove_leftovers_in(at, folder, kept);
    }
}
