#include "release/build_listing.h"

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

build_listing list_build(const std::filesystem::path& folder, std::vector<std::string>& problems) {
    build_listing listing;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) {
        problems.push_back("cannot read the build folder " + path_utf8(folder) + ": " + error.message());
        return listing;
    }
    std::map<std::string, std::string> by_folded;  // folded name -> name
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = entry_name(*it);
        const std::string shown = name.empty() ? "(a name that is not valid UTF-16)" : name;
        std::error_code kind_error;
        if (it->is_directory(kind_error)) {
            problems.push_back(
                shown + ": a sub-folder; the launcher keeps every game file directly in the game folder");
            continue;
        }
        if (!it->is_regular_file(kind_error)) {
            problems.push_back(shown + ": not a regular file");
            continue;
        }
        if (it->is_symlink(kind_error) && !links_inside(it->path(), folder)) {
            problems.push_back(shown + ": a link to a file outside the build folder");
            continue;
        }
        if (const std::string reason = unsafe_name_reason(name); !reason.empty()) {
            problems.push_back(shown + ": unsafe file name: " + reason);
            continue;
        }
        const std::string folded = folded_name(name);
        if (by_folded.count(folded)) {
            problems.push_back(name + ": Windows takes it for the same file as \"" + by_folded[folded] +
                               "\"");
            continue;
        }
        by_folded[folded] = name;
        if (name == pack_name)
            listing.pictures = it->path();
        else
            listing.files.push_back({name, it->path()});
    }
    if (error)
        problems.push_back("cannot list the build folder " + path_utf8(folder) + ": " + error.message());
    for (const auto& [folded, name] : by_folded)
        if (const std::string reason = reserved_reason(folded, by_folded); !reason.empty())
            problems.push_back(name + ": reserved name: " + reason);
    std::sort(listing.files.begin(), listing.files.end(),
              [](const build_file& a, const build_file& b) { return a.name < b.name; });
    return listing;
}
