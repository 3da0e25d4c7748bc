/*
 * Turns the parsed manifest into the updater's plain records and its names into local paths.
 * `parse_manifest` comes first, then `listed_files` takes one of two ways: a manifest with folders
 * is accepted or refused as a whole, while a flat one loses just the entries whose names are
 * unfit. Both ways build their records through `entry_of`, which leaves out a chunk index or patch
 * that is not whole but keeps the file. Numbers read as sizes pass through `byte_count`, so odd
 * values are clamped before they are compared or stored.
 */
#include "launcher/updater/manifest.h"

#include "common/failure.h"
#include "common/http.h"
#include "common/log.h"
#include "common/long_path.h"
#include "common/name_case.h"
#include "common/text.h"
#include "release/chunk_index.h"
#include "release/game_path_rules.h"
#include "release/launcher_names.h"

#include <array>
#include <set>

namespace {

// Only a to z change, whatever the locale; the bytes of a longer UTF-8 character stay as they are.
char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    }
    return true;
}

// Windows maps these base names to devices in any folder, whatever extension follows and with any
// spaces before the extension. The superscript digits are the UTF-8 forms of ¹ ² ³.
bool is_device_name(std::string_view name) {
    // The base ends at the first dot, not the last: "nul.tar.gz" gives "nul", and "COM1 .log"
    // gives "COM1" once its space is dropped.
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    static constexpr std::array<std::string_view, 6> plain = {"CON", "PRN",    "AUX",
                                                              "NUL", "CONIN$", "CONOUT$"};
    for (std::string_view device : plain) {
        if (equals_ignoring_case(base, device)) return true;
    }
    if (base.size() < 4) return false;
    std::string_view stem = base.substr(0, 3);
    if (!equals_ignoring_case(stem, "COM") && !equals_ignoring_case(stem, "LPT")) return false;
    // One digit or one two-byte superscript must be all that follows the stem: "LPT0" is a device
    // here, "COM10" and "COMA" are not.
    std::string_view number = base.substr(3);
    if (number.size() == 1) return number[0] >= '0' && number[0] <= '9';
    return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

// Without a numeric "size" the entry gets the 64 MiB cap, and `size_listed` stays false so that
// the cap can be told from a size the manifest gave.
file_entry entry_of(const json_value& entry, std::string name) {
    const bool size_listed = entry.member("size").kind == json_kind::number;
    return file_entry{std::move(name),
                      entry.text_or("sha256", ""),
                      size_listed ? byte_count(entry.number_or("size", 0)) : unlisted_size_cap,
                      entry.text_or("path", ""),
                      size_listed,
                      listed_chunk_index(entry),
                      listed_patches(entry)};
}

// A missing name or one of another kind reads as "", which the flat listing then skips as unsafe.
std::string name_of(const json_value& entry) {
    const json_value& name = entry.member("name");
    return name.kind == json_kind::string ? name.text : std::string();
}

// The names of a manifest with folders, but the marker entry older launchers stumble on.
std::vector<std::string> tree_names(const json_value& manifest) {
    std::vector<std::string> names;
    for (const json_value& entry : manifest.member("windows").member("files").items)
        if (std::string name = name_of(entry); name != folders_sentinel_name)
            names.push_back(std::move(name));
    return names;
}

// The refusal is settled before any entry is read, so a single bad name yields an empty list
// instead of a partial release. The loop below passes over the same marker entry as `tree_names`,
// so the names listed are exactly those the rules were applied to.
std::vector<file_entry> listed_tree(const json_value& manifest) {
    if (const std::string refusal = tree_refusal(manifest); !refusal.empty()) {
        log_line("update: the manifest is refused: " + refusal);
        clear_failure();
        note_failure("refused: " + refusal);
        return {};
    }
    log_line("update: the release has folders, which this launcher reads (" + std::string(folders_marker) +
             ")");
    std::vector<file_entry> files;
    for (const json_value& entry : manifest.member("windows").member("files").items)
        if (std::string name = name_of(entry); name != folders_sentinel_name)
            files.push_back(entry_of(entry, std::move(name)));
    return files;
}

}  // namespace

bool declares_folders(const json_value& manifest) {
    return manifest.member("windows").member(folders_member).truthy();
}

std::string tree_refusal(const json_value& manifest) {
    if (!declares_folders(manifest)) return "";
    return first_game_paths_rule_broken(tree_names(manifest));
}

bool parse_manifest(std::string_view body, json_value& manifest) {
    if (body.empty() || !parse_json(body.data(), body.size(), manifest)) return false;
    return manifest.member("windows").truthy();
}

// The inner lookup is the fallback of the outer one: a "version" of 3 with a "build" of "b7" gives
// "b7".
std::string release_version(const json_value& manifest) {
    return manifest.text_or("version", manifest.text_or("build", ""));
}

std::uint64_t byte_count(double number) {
    // Written as a negated comparison because every comparison with NaN is false; `number <= 0`
    // would let it through to the cast.
    if (!(number > 0)) return 0;  // negative, zero and NaN
    // The bound is 2^64, the first value the cast cannot hold. `UINT64_MAX` itself has no exact
    // double. Below the bound the fraction is dropped: 1536.9 gives 1536, and 0.5 gives 0.
    if (number >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<std::uint64_t>(number);
}

bool is_safe_file_name(std::string_view name) {
    // The empty name must be turned away first, since `back()` below needs at least one character.
    if (name.empty() || name == "." || name == "..") return false;
    // The platform's conversion stops at a zero byte, so the name would open another file.
    if (name.find('\0') != std::string_view::npos) return false;
    if (name.find_first_of("/\\:") != std::string_view::npos) return false;
    if (name.back() == '.' || name.back() == ' ') return false;
    return !is_device_name(name);
}

std::vector<file_entry> listed_files(const json_value& manifest) {
    if (declares_folders(manifest)) return listed_tree(manifest);
    std::vector<file_entry> files;
    // Keys of the names accepted so far, not the names themselves: after "Data.bin", an entry
    // "DATA.BIN" finds its key taken.
    std::set<std::u16string> taken;
    for (const json_value& entry : manifest.member("windows").member("files").items) {
        std::string name = name_of(entry);
        // A name that converts to nothing would, once joined, lead to the game folder itself and
        // not to a file in it.
        if (!is_safe_file_name(name) || utf8_to_wide(name).empty()) {
            log_line("update: an entry skipped: \"" + name + "\" is not a name the launcher writes");
            continue;
        }
        // A second entry for the same file would fetch it again on every run, one content over
        // the other: the first one listed wins.
        if (!taken.insert(same_file_key(name)).second) {
            log_line("update: an entry skipped: \"" + name + "\" is the same file as one listed before");
            continue;
        }
        files.push_back(entry_of(entry, std::move(name)));
    }
    // A name the launcher's own temporaries would take is skipped like an unsafe one: its file would
    // be swept away as a leftover, or two downloads would wait under one name.
    std::erase_if(files, [&taken](const file_entry& file) {
        // This pass waits until the loop is done because a name may clash with one listed after
        // it. Keys of entries dropped here stay in `taken`, so the outcome does not depend on the
        // order of the entries.
        const std::string clash = scratch_name_clash(
            file.name, [&taken](std::string_view other) { return taken.count(same_file_key(other)) != 0; });
        if (clash.empty()) return false;
        log_line("update: an entry skipped: \"" + file.name + "\" cannot be a game file's name: " + clash);
        return true;
    });
    return files;
}

chunk_index_entry listed_chunk_index(const json_value& entry) {
    const json_value& chunks = entry.member("chunks");
    const json_value& path = chunks.member("path");
    const json_value& size = chunks.member("size");
    const json_value& sha256 = chunks.member("sha256");
    if (path.kind != json_kind::string || path.text.empty() || size.kind != json_kind::number ||
        sha256.kind != json_kind::string || sha256.text.size() != 64)
        return {};
    // The size is clamped before the range test, so a negative or huge one is compared as 0 or
    // `UINT64_MAX`.
    const std::uint64_t bytes = byte_count(size.number);
    // An index is held in memory while its file is made: one no launcher could use is refused here.
    if (bytes < chunk_index_head_size || bytes > max_text_size) return {};
    return chunk_index_entry{path.text, bytes, sha256.text};
}

std::vector<patch_entry> listed_patches(const json_value& entry) {
    std::vector<patch_entry> patches;
    const json_value& list = entry.member("patches");
    // An object's members are items too: only an array lists patches.
    if (list.kind != json_kind::array) return patches;
    for (const json_value& item : list.items) {
        const json_value& from = item.member("from");
        const json_value& path = item.member("path");
        const json_value& size = item.member("size");
        const json_value& sha256 = item.member("sha256");
        if (from.kind != json_kind::string || from.text.size() != 64 || path.kind != json_kind::string ||
            path.text.empty() || size.kind != json_kind::number || sha256.kind != json_kind::string ||
            sha256.text.size() != 64)
            continue;
        const std::uint64_t bytes = byte_count(size.number);
        // Tested after the conversion, so a size of 0.4 is dropped as well as 0 and negative ones.
        if (bytes == 0) continue;
        patches.push_back(patch_entry{from.text, path.text, bytes, sha256.text});
    }
    return patches;
}

// The result points into `file.patches` and lasts only as long as that vector is left unchanged.
// Digests are compared as text, letter case included, and the first match wins.
const patch_entry* patch_from(const file_entry& file, std::string_view local_sha256) {
    if (local_sha256.empty()) return nullptr;
    for (const patch_entry& patch : file.patches)
        if (patch.from == local_sha256) return &patch;
    return nullptr;
}

std::vector<sheet_entry> listed_sheets(const json_value& pictures) {
    std::vector<sheet_entry> sheets;
    for (const json_value& entry : pictures.member("sheets").items) {
        sheet_entry sheet;
        if (entry.items.size() >= 3) {
            const auto& values = entry.items;
            // `complete` speaks only for the number of values: one of the wrong kind becomes 0 or
            // "" and the sheet still counts as complete. Values past the third are ignored.
            sheet.complete = true;
            sheet.offset = values[0].kind == json_kind::number ? byte_count(values[0].number) : 0;
            sheet.size = values[1].kind == json_kind::number ? byte_count(values[1].number) : 0;
            // Going through `c_str()` ends the digest at its first zero byte, if it holds one.
            sheet.sha256 = values[2].kind == json_kind::string ? values[2].text.c_str() : "";
        }
        // Pushed even when incomplete, so a sheet's index here equals its position in the
        // manifest.
        sheets.push_back(std::move(sheet));
    }
    return sheets;
}

// Expects a name that has already been checked: parts are joined as they stand, ".." included.
// "data/maps/a.bin" takes three passes, starting at 0, 5 and 10, and the last one, finding no
// slash, returns.
std::filesystem::path game_file_path(const std::filesystem::path& game_folder, std::string_view name) {
    std::filesystem::path path = game_folder;
    for (std::size_t start = 0;;) {
        const std::size_t slash = name.find('/', start);
        path /= std::filesystem::path(
            utf8_to_wide(name.substr(start, slash == std::string_view::npos ? slash : slash - start)));
        if (slash == std::string_view::npos) return long_path(path);
        start = slash + 1;
    }
}
