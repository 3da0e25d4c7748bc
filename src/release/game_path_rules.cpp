/*
 * Decides whether a list of paths can stand together as files in the game folder on Windows, and
 * says in words which rule a path breaks; an empty string means none. game_path_rule_broken judges
 * one path by itself: its bytes, its encoding, its length, then each part between slashes.
 * game_paths_rules_broken runs that over the whole list, gathers the paths that pass into a
 * tree_keys, and then judges those against each other. Names are compared through same_file_key,
 * so that spellings Windows takes for one file meet under one key.
 */
#include "release/game_path_rules.h"

#include "common/name_case.h"
#include "common/text.h"
#include "release/launcher_names.h"

#include <array>
#include <map>
#include <set>

namespace {

// Windows opens a device instead of a file for these base names, in any folder, whatever
// extension follows and with any spaces before it; the superscript digits ¹ ² ³ count as digits.
bool is_device_part(std::string_view part) {
    // The base ends at the first dot, not the last: "nul.tar.gz" is judged as "NUL", and "con
    // .txt" as "CON" once the space is gone.
    std::u16string base = upper_case_name(utf8_to_wide(part.substr(0, part.find('.'))));
    while (!base.empty() && base.back() == u' ') base.pop_back();
    static constexpr std::array<std::u16string_view, 6> plain = {u"CON", u"PRN",    u"AUX",
                                                                 u"NUL", u"CONIN$", u"CONOUT$"};
    for (std::u16string_view device : plain)
        if (base == device) return true;
    // Exactly one digit makes a port name, so "COM1" is refused while "COM" and "COM10" pass.
    if (base.size() != 4 || (base.substr(0, 3) != u"COM" && base.substr(0, 3) != u"LPT")) return false;
    const char16_t digit = base[3];
    return (digit >= u'0' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' || digit == u'\u00B3';
}

bool forbidden_byte(unsigned char c) {
    return c < 0x20 || c == 0x7f ||
           std::string_view("\\:<>\"|?*").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string part_rule_broken(std::string_view part) {
    if (part.empty()) return "a part of the path is empty";
    // Tested before the closing dot below, which would otherwise catch both names with a less
    // fitting reason.
    if (part == "." || part == "..") return "\".\" and \"..\" name folders the path would leave or stay in";
    if (part.back() == '.' || part.back() == ' ')
        return "a part of the path ends in a dot or a space, which Windows drops";
    if (is_device_part(part))
        return "a part of the path is a name Windows keeps for a device (CON, PRN, AUX, NUL, COM0-9, LPT0-9, "
               "with any extension)";
    // Counted in UTF-16 units, not in the bytes of the UTF-8 text.
    if (utf8_to_wide(part).size() > game_part_most_units)
        return "a part of the path is longer than " + std::to_string(game_part_most_units) + " characters";
    return "";
}

std::vector<std::string_view> parts_of(std::string_view path) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t slash = path.find('/', start);
        // Empty parts are kept so that part_rule_broken can refuse them: "a//b" gives "a", "" and
        // "b", and a slash at either end gives an empty part there. Even an empty path yields one
        // part, so front() and back() have something to read.
        parts.push_back(
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) return parts;
        start = slash + 1;
    }
}

// The folder part of a path, with its closing "/" ("" at the top).
std::string_view folder_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

struct tree_keys {
    std::set<std::u16string> files;
    std::set<std::u16string> folders;  // each with its closing "/"
};

// The rules a path breaks among the others: a file where others see a folder, a launcher's name
// at the top, a scratch name of the launcher in its folder.
std::string tree_rule_broken(const std::string& path, const tree_keys& tree) {
    // With "data/a.txt" in the list, the folder set holds the key of "data/", which a file listed
    // as "data" then meets here.
    if (tree.folders.count(same_file_key(path) + u"/") != 0)
        return "it is a file and a folder at once: other paths lie inside it";
    const std::vector<std::string_view> parts = parts_of(path);
    if (std::string clash = top_name_clash(parts.front()); !clash.empty()) return clash;
    for (std::string_view part : parts)
        if (looks_like_temporary(part))
            return scratch_name_clash(part, [](std::string_view) { return false; });
    // Only names in the same folder can clash, so each name asked about gets this path's folder
    // put before it and is looked up among the listed files.
    const std::string folder(folder_of(path));
    return scratch_name_clash(parts.back(), [&](std::string_view other) {
        return tree.files.count(same_file_key(folder + std::string(other))) != 0;
    });
}

}  // namespace

std::string top_name_clash(std::string_view top) {
    // `top` is the first part of a path, so a folder is held to this as well:
    // "torvale.old/readme.txt" is refused like "torvale.exe". The key is in capitals, hence the
    // capitals compared with.
    const std::u16string key = same_file_key(top);
    if (key.size() >= 8 && key.substr(0, 8) == u"TORVALE.")
        return "names beginning with \"torvale.\" at the top of the game folder are the launcher's own";
    for (std::string_view own : {pack_digest_name, serial_record_name})
        if (key == same_file_key(own)) return "the launcher keeps its own record under this name";
    return "";
}

std::string game_path_rule_broken(std::string_view path) {
    for (unsigned char c : path)
        if (forbidden_byte(c))
            return "the path holds a character Windows does not allow in names (\\ : < > \" | ? * or a "
                   "control "
                   "character)";
    // Valid UTF-8 comes back from UTF-16 unchanged, so a difference shows bytes that did not
    // decode. The length checks after this count units of the decoded text.
    if (wide_to_utf8(utf8_to_wide(path)) != path) return "the path is not valid UTF-8";
    if (utf8_to_wide(path).size() > game_path_most_units)
        return "the path is longer than " + std::to_string(game_path_most_units) + " characters";
    for (std::string_view part : parts_of(path))
        if (std::string broken = part_rule_broken(part); !broken.empty()) return broken;
    return "";
}

void game_paths_rules_broken(const std::vector<std::string>& paths,
                             const std::function<void(const std::string&, const std::string&)>& broken) {
    // Two passes, since a path may clash with one listed after it: the tree must be complete
    // before any path is judged against it. Paths that fail alone stay out of the tree, so they
    // cause no complaints about others, and each listed path is reported at most once.
    tree_keys tree;
    std::vector<bool> good(paths.size(), false);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (std::string rule = game_path_rule_broken(paths[i]); !rule.empty()) {
            broken(paths[i], rule);
            continue;
        }
        good[i] = true;
        const std::u16string key = same_file_key(paths[i]);
        tree.files.insert(key);
        // Every folder above the file goes in: "a/b/c.txt" adds the keys of "a/" and "a/b/".
        for (std::size_t slash = key.find(u'/'); slash != std::u16string::npos;
             slash = key.find(u'/', slash + 1))
            tree.folders.insert(key.substr(0, slash + 1));
    }
    std::map<std::u16string, std::string> first_of;  // a file's key -> its path as listed first
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!good[i]) continue;
        // emplace leaves an existing entry alone, so `first` is then the earlier path, which the
        // message quotes. Of two paths with one key, the later is reported as the double and the
        // earlier is judged by the tree rules.
        const auto [first, fresh] = first_of.emplace(same_file_key(paths[i]), paths[i]);
        const std::string rule = fresh ? tree_rule_broken(paths[i], tree)
                                       : "Windows takes it for the same file as \"" + first->second + "\"";
        if (!rule.empty()) broken(paths[i], rule);
    }
}

std::string first_game_paths_rule_broken(const std::vector<std::string>& paths) {
    std::string first;
    game_paths_rules_broken(paths, [&first](const std::string& path, const std::string& rule) {
        // The first one reported, not the first in the list: a path that is bad by itself comes
        // before any clash between paths, even when it is listed later.
        if (first.empty()) first = "\"" + path + "\": " + rule;
    });
    return first;
}
