#include "release/build_listing.h"

#include "release/game_path_rules.h"
#include "release/launcher_names.h"
#include "release/names.h"
#include "support/tool_args.h"

#include <algorithm>
#include <map>

namespace {

constexpr char pack_name[] = "pictures.tpak";

// The launcher writes these beside the game's files: a published file of the same name would be
// overwritten by the launcher, or would overwrite the launcher's own record.
std::string reserved_reason(const std::string& folded, const std::map<std::string, std::string>& others) {
    if (folded == "pictures.sha256") return "the launcher keeps the pack's digest under this name";
    if (folded == "manifest.serial" || folded == "manifest.serial.new")
        return "the launcher keeps the newest signed release's serial under this name";
    if (folded == "pictures.tpak.new") return "the launcher rebuilds the pictures pack under this name";
    if (folded == "torvale.lock") return "an update run holds this file while it works on the game folder";
    if (folded.size() > 4 && folded.ends_with(".new") && others.count(folded.substr(0, folded.size() - 4)))
        return "the launcher downloads \"" + others.at(folded.substr(0, folded.size() - 4)) +
               "\" under this name before moving it into place";
    return scratch_name_clash(folded, [&others](std::string_view name) {
        return others.count(folded_name(std::string(name))) != 0;
    });
}

// A name in UTF-8, or "" when the platform's name cannot be told in UTF-8 (reported as unsafe).
std::string entry_name(const std::filesystem::directory_entry& entry) {
    try {
        return path_utf8(entry.path().filename());
    } catch (const std::exception&) {
        return "";
    }
}

// Whether a link's target lies inside the build folder: what is published is what the build
// holds, never a file elsewhere on the publisher's machine that a link happens to reach.
bool links_inside(const std::filesystem::path& link, const std::filesystem::path& folder) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::canonical(link, error);
    if (error) return false;
    const std::filesystem::path root = std::filesystem::canonical(folder, error);
    if (error) return false;
    const std::filesystem::path inside = target.lexically_relative(root);
    return !inside.empty() && *inside.begin() != "..";
}

}  // namespace

namespace {

struct walk {
    const std::filesystem::path& root;
    std::vector<std::string>& problems;
    std::vector<build_file> found{};
    std::filesystem::path pictures{};
};

// Lists `folder`, known as `prefix` ("" or "/"-ended) inside the build, and every folder in it.
void list_folder(walk& w, const std::filesystem::path& folder, const std::string& prefix) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) {
        w.problems.push_back("cannot read the build folder " + path_utf8(folder) + ": " + error.message());
        return;
    }
    bool empty = true;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        empty = false;
        const std::string name = entry_name(*it);
        const std::string shown = name.empty() ? prefix + "(a name that is not valid UTF-16)" : prefix + name;
        std::error_code kind_error;
        if (it->is_symlink(kind_error) && it->is_directory(kind_error)) {
            w.problems.push_back(shown + ": a link to a folder; put the folder itself in the build");
            continue;
        }
        if (it->is_directory(kind_error)) {
            list_folder(w, it->path(), shown + "/");
            continue;
        }
        if (!it->is_regular_file(kind_error)) {
            w.problems.push_back(shown + ": not a regular file");
            continue;
        }
        if (it->is_symlink(kind_error) && !links_inside(it->path(), w.root)) {
            w.problems.push_back(shown + ": a link to a file outside the build folder");
            continue;
        }
        if (prefix.empty() && name == pack_name)
            w.pictures = it->path();
        else
            w.found.push_back({name.empty() ? "" : shown, it->path()});
    }
    if (error)
        w.problems.push_back("cannot list the build folder " + path_utf8(folder) + ": " + error.message());
    // The manifest lists files: a folder without any would never reach a player.
    if (empty && !prefix.empty())
        w.problems.push_back(prefix.substr(0, prefix.size() - 1) +
                             ": an empty folder; the launcher makes only the folders files lie in");
}

// The names of a flat build, by the rules launchers from before folders read it with.
void judge_flat_names(walk& w, std::vector<build_file>& kept) {
    std::map<std::string, std::string> by_folded;  // folded name -> name
    for (build_file& file : w.found) {
        if (const std::string reason = unsafe_name_reason(file.name); !reason.empty()) {
            w.problems.push_back((file.name.empty() ? "(a name that is not valid UTF-16)" : file.name) +
                                 ": unsafe file name: " + reason);
            continue;
        }
        const std::string folded = folded_name(file.name);
        if (by_folded.count(folded)) {
            w.problems.push_back(file.name + ": Windows takes it for the same file as \"" +
                                 by_folded[folded] + "\"");
            continue;
        }
        by_folded[folded] = file.name;
        kept.push_back(std::move(file));
    }
    by_folded[pack_name] = pack_name;
    for (const auto& [folded, name] : by_folded)
        if (const std::string reason = reserved_reason(folded, by_folded);
            !reason.empty() && name != pack_name)
            w.problems.push_back(name + ": reserved name: " + reason);
}

}  // namespace

build_listing list_build(const std::filesystem::path& folder, std::vector<std::string>& problems) {
    walk w{folder, problems};
    list_folder(w, folder, "");
    build_listing listing;
    listing.pictures = w.pictures;
    const bool folders = std::any_of(w.found.begin(), w.found.end(), [](const build_file& file) {
        return file.name.find('/') != std::string::npos;
    });
    if (folders) {
        // The rules the launcher refuses a tree by, in its own sentences.
        std::vector<std::string> names;
        for (const build_file& file : w.found) names.push_back(file.name);
        game_paths_rules_broken(names, [&problems](const std::string& name, const std::string& rule) {
            problems.push_back((name.empty() ? "(a name that is not valid UTF-16)" : name) + ": " + rule);
        });
        listing.files = std::move(w.found);
    } else {
        judge_flat_names(w, listing.files);
        for (const build_file& file : listing.files)
            if (const std::string clash = top_name_clash(file.name); !clash.empty())
                problems.push_back(file.name + ": reserved name: " + clash);
    }
    std::sort(listing.files.begin(), listing.files.end(),
              [](const build_file& a, const build_file& b) { return a.name < b.name; });
    return listing;
}
