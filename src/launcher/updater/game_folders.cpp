/*
 * Works out which folders a release's file names need, and checks or makes them on disk. Names are
 * cut at each slash from the left, so a parent is dealt with before what lies in it. tree_blocked
 * judges a whole manifest and creates nothing, while make_game_folders creates the folders of one
 * name and looks at each again as it goes. Both word an obstacle through folder_trouble.
 */
#include "launcher/updater/game_folders.h"

#include "common/failure.h"
#include "common/files.h"
#include "common/log.h"

#include <set>
#include <system_error>

namespace {

// A missing folder is no trouble here, so a caller that needs it to exist must test for that
// itself, as make_game_folders does.
std::string folder_trouble(const std::filesystem::path& folder, std::string_view name) {
    switch (folder_kind_at(folder)) {
    case folder_kind::folder:
    case folder_kind::missing:
        return "";
    case folder_kind::other:
        break;
    }
    return "\"" + std::string(name) +
           "\" is a link, a junction or a file where the release has a folder; move it out of the game "
           "folder";
}

}  // namespace

std::vector<std::string> listed_folders(const std::vector<file_entry>& listed) {
    std::vector<std::string> folders{""};
    std::set<std::string> seen{""};
    for (const file_entry& file : listed)
        for (std::size_t slash = file.name.find('/'); slash != std::string::npos;
             slash = file.name.find('/', slash + 1)) {
            // "a/b/c.txt" gives "a/" and then "a/b/". The set drops repeats while the vector keeps
            // the order of first sight, which puts parents first.
            std::string folder = file.name.substr(0, slash + 1);
            if (seen.insert(folder).second) folders.push_back(std::move(folder));
        }
    return folders;
}

std::string folder_in_the_way(const std::filesystem::path& game_folder,
                              const std::vector<file_entry>& listed) {
    for (const std::string& folder : listed_folders(listed)) {
        if (folder.empty()) continue;
        const std::string name = folder.substr(0, folder.size() - 1);
        if (std::string trouble = folder_trouble(game_file_path(game_folder, name), name); !trouble.empty())
            return trouble;
    }
    return "";
}

bool make_game_folders(const std::filesystem::path& game_folder, std::string_view name) {
    // A name without a slash touches nothing and succeeds. Folders made before a later one fails
    // are left in place.
    for (std::size_t slash = name.find('/'); slash != std::string_view::npos;
         slash = name.find('/', slash + 1)) {
        const std::string_view folder_name = name.substr(0, slash);
        const std::filesystem::path folder = game_file_path(game_folder, folder_name);
        // The error is not read because the second look decides: a folder that something else made
        // in the meantime counts as well.
        std::error_code ignored;
        if (folder_kind_at(folder) == folder_kind::missing)
            std::filesystem::create_directory(folder, ignored);
        // Looked at again once made: whatever stands there now is what the file would be written in.
        if (folder_kind_at(folder) != folder_kind::folder) {
            std::string trouble = folder_trouble(folder, folder_name);
            note_failure(trouble.empty() ? "the folder \"" + std::string(folder_name) + "\" could not be made"
                                         : trouble);
            return false;
        }
    }
    return true;
}

bool tree_blocked(const json_value& manifest, const std::filesystem::path& game_folder) {
    if (!declares_folders(manifest)) return false;
    std::string why = tree_refusal(manifest);
    if (why.empty()) why = folder_in_the_way(game_folder, listed_files(manifest));
    if (why.empty()) return false;
    log_line("update: nothing written: " + why);
    // An earlier reason is cleared first, so that the one noted belongs to this refusal.
    clear_failure();
    note_failure(why);
    return true;
}
