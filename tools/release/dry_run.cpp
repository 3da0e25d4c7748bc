/*
 * Works out what publishing a release would cost and words it as lines of text. measure() reads
 * the manifest.json on the site and walks both releases by file name; the helpers for the pack and
 * for changed files add their own lines and return their share of a player's download.
 * upload_bytes() answers a separate question: which stored paths are not on disk yet. The figures
 * come from the disk at the time of the call, so the calls belong before the new files and
 * manifest.json are put in place; afterwards `next` would be compared with itself.
 */
#include "release/dry_run.h"

#include "common/files.h"
#include "release/chunk_file.h"
#include "release/chunk_store.h"
#include "release/manifest_reader.h"

#include <optional>
#include <set>

namespace {

std::string bytes_text(std::uint64_t bytes) {
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// The end of the last sheet is taken as the end of the pack, so the sheets must be listed in file
// order: a last sheet at offset 150 with 50 bytes gives 200. A pack without sheets is its head
// alone.
std::uint64_t pack_size(const pack_table& table) {
    return table.sheets.empty() ? table.head : table.sheets.back().offset + table.sheets.back().size;
}

// The new stored files, chunk indexes and patches: each path once, and only when the site does not
// hold it yet.
std::uint64_t upload_bytes(const manifest_content& next, const std::filesystem::path& releases,
                           std::size_t& count) {
    // Keyed by stored path, so contents shared by several names count once: two files of 500 bytes
    // with the same digest add 500 bytes and one path.
    std::map<std::string, std::uint64_t> sizes;
    for (const manifest_file& file : next.files) {
        sizes["files/" + file.sha256] = file.size;
        if (file.chunks) sizes[file.chunks->path] = file.chunks->size;
        for (const manifest_patch& patch : file.patches) sizes[patch.path] = patch.size;
    }
    if (next.pictures) sizes["files/" + next.pictures->sha256] = pack_size(next.pictures->table);
    if (next.launcher) sizes["files/" + next.launcher->sha256] = next.launcher->size;
    std::uint64_t total = 0;
    count = 0;
    for (const auto& [path, size] : sizes) {
        // A path that cannot be looked up reads as absent, so an error raises the estimate and
        // does not stop it.
        std::error_code ignored;
        if (std::filesystem::exists(releases / path, ignored)) continue;
        total += size;
        ++count;
    }
    return total;
}

// A player whose pack is the current one fetches the changed sheets only, and the head.
std::uint64_t pack_fetch(const manifest_pictures& next, const manifest_pictures* now,
                         std::vector<std::string>& lines) {
    const std::vector<pack_sheet>& sheets = next.table.sheets;
    const std::uint64_t whole = pack_size(next.table);
    if (!now) {
        lines.push_back("added pictures.tpak (" + bytes_text(whole) + ")");
        return whole;
    }
    // The digest of the whole pack settles equality before sheets are compared; an unchanged pack
    // adds no line.
    if (now->sha256 == next.sha256) return 0;
    // Sheets are matched by digest and not by position, so one that merely moved within the pack
    // costs nothing.
    const std::set<std::string> held(now->sheet_digests.begin(), now->sheet_digests.end());
    // With a head of 100 bytes and sheets of 40, 60 and 50, of which only the second is new, the
    // result is 100 + 60 = 160 and the line says 1 of 3 sheets.
    std::uint64_t fetch = next.table.head;
    std::size_t changed = 0;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        // sheet_digests runs parallel to the table's sheets: entry i of both must describe the
        // same sheet.
        if (held.count(next.sheet_digests[i])) continue;
        fetch += sheets[i].size;
        ++changed;
    }
    lines.push_back("changed pictures.tpak: " + std::to_string(changed) + " of " +
                    std::to_string(sheets.size()) + " sheets");
    return fetch;
}

// What a player holding `old` fetches for `next`, with a line saying so.
std::uint64_t changed_file_fetch(const manifest_file& next, const manifest_file& old,
                                 const std::filesystem::path& releases, const chunk_indexes& indexes,
                                 std::vector<std::string>& lines) {
    // The bracket is left open; each branch below adds its own detail and closes it.
    const std::string head = "changed " + next.name + " (" + bytes_text(next.size);
    // The routes have a fixed order: a patch made from exactly the old contents, then chunks, then
    // the whole file.
    for (const manifest_patch& patch : next.patches) {
        if (patch.from != old.sha256) continue;
        lines.push_back(head + "; a patch of " + bytes_text(patch.size) + ")");
        return patch.size;
    }
    const auto index = indexes.find(next.sha256);
    // The chunk route needs both halves: the manifest entry gives the size of the index, the map
    // gives its contents.
    if (!next.chunks || index == indexes.end()) {
        lines.push_back(head + ")");
        return next.size;
    }
    const std::optional<std::uint64_t> chunks = new_chunk_bytes(index->second, old.sha256, releases);
    // Not knowing differs from zero: a result of 0 means that the old copy has every chunk and the
    // index alone is fetched.
    if (!chunks) {
        lines.push_back(head + "; the old copy's chunks are unknown: counted whole)");
        return next.size;
    }
    lines.push_back(head + "; " + bytes_text(*chunks) + " of new chunks and the index's " +
                    bytes_text(next.chunks->size) + ")");
    // The index is itself a download: 3000 bytes of new chunks with an index of 200 make 3200.
    return *chunks + next.chunks->size;
}

// What measure() hands to both public reports. While has_current is false, `now` is empty and the
// files of the new release count as added.
struct fetch_figures {
    bool has_current = false;
    manifest_content now;
    std::vector<std::string> lines;
    std::uint64_t fetch = 0;  // what a player on `now` fetches
};

fetch_figures measure(const manifest_content& next, const std::filesystem::path& releases,
                      const chunk_indexes& indexes) {
    fetch_figures figures;
    std::string body;
    std::string problem;
    figures.has_current = read_whole_file(releases / "manifest.json", body) &&
                          read_manifest_content(body, figures.now, problem);
    // A failed parse may have filled some members; clearing them keeps half a release out of the
    // comparison.
    if (!figures.has_current) figures.now = {};
    const manifest_content& now = figures.now;
    std::vector<std::string>& lines = figures.lines;
    // Points into figures.now.files, which must not change while the map is in use.
    std::map<std::string, const manifest_file*> current;
    for (const manifest_file& file : now.files) current[file.name] = &file;
    for (const manifest_file& file : next.files) {
        const auto found = current.find(file.name);
        if (found == current.end()) {
            lines.push_back("added " + file.name + " (" + bytes_text(file.size) + ")");
            figures.fetch += file.size;
            continue;
        }
        // Equal digests mean equal contents, so such a file adds neither bytes nor a line.
        if (found->second->sha256 != file.sha256)
            figures.fetch += changed_file_fetch(file, *found->second, releases, indexes, lines);
        // A matched name leaves the map, so whatever remains after the loop is absent from `next`.
        current.erase(found);
    }
    for (const auto& [name, file] : current)
        lines.push_back("removed " + name + " (it stays on players' disks; the launcher deletes nothing)");
    if (next.pictures)
        figures.fetch += pack_fetch(*next.pictures, now.pictures ? &*now.pictures : nullptr, lines);
    // The launcher is counted whole: neither patches nor chunks are considered for it.
    if (next.launcher && (!now.launcher || now.launcher->sha256 != next.launcher->sha256)) {
        lines.push_back("changed launcher (" + bytes_text(next.launcher->size) + ")");
        figures.fetch += next.launcher->size;
    }
    if (now.launcher && !next.launcher)
        lines.push_back(
            "removed the launcher entry (--no-launcher): players' launchers no longer update themselves");
    return figures;
}

// Sums by entry, unlike upload_bytes(): two names with the same contents count twice.
std::uint64_t release_size(const manifest_content& release) {
    std::uint64_t total = 0;
    for (const manifest_file& file : release.files) total += file.size;
    if (release.pictures) total += pack_size(release.pictures->table);
    if (release.launcher) total += release.launcher->size;
    return total;
}

}  // namespace

std::optional<std::uint64_t> new_chunk_bytes(const chunk_index& next, const std::string& old_sha256,
                                             const std::filesystem::path& releases) {
    chunk_index old;
    // The launcher cuts its copy with the new index's parameters; the old index serves when it has them.
    if (!(read_stored_index(releases, old_sha256, old) && old.parameters == next.parameters) &&
        !chunk_file(releases / "files" / old_sha256, next.parameters, old))
        return std::nullopt;
    // For chunks of 100, 200 and 300 bytes of which the old copy holds the second, the sum is 400.
    const held_chunks held(old);
    std::uint64_t bytes = 0;
    for (const chunk_entry& chunk : next.chunks)
        if (held.offset_of(chunk) == chunk_not_held) bytes += chunk.length;
    return bytes;
}

std::vector<std::string> describe_release(const manifest_content& next, const std::filesystem::path& releases,
                                          const chunk_indexes& indexes) {
    // Measured first because the opening line needs has_current and the old version.
    fetch_figures figures = measure(next, releases, indexes);
    std::vector<std::string> lines;
    lines.push_back(figures.has_current ? "against the site's release " + figures.now.version + " (serial " +
                                              std::to_string(figures.now.serial) + ")"
                                        : "the site serves no release yet: everything is new");
    lines.insert(lines.end(), figures.lines.begin(), figures.lines.end());
    std::size_t count = 0;
    const std::uint64_t upload = upload_bytes(next, releases, count);
    lines.push_back("new bytes to upload: " + bytes_text(upload) + " in " + std::to_string(count) +
                    " files (stored files, chunk indexes and patches)");
    lines.push_back("a player on the current release fetches: " + bytes_text(figures.fetch));
    lines.push_back("would publish serial " + std::to_string(next.serial) + "; nothing written (dry run)");
    return lines;
}

std::string fetch_summary(const manifest_content& next, const std::filesystem::path& releases,
                          const chunk_indexes& indexes) {
    const fetch_figures figures = measure(next, releases, indexes);
    const std::string size = "release " + next.version + ": " + bytes_text(release_size(next));
    if (!figures.has_current) return size + "; the site served no release before: players fetch it whole";
    return size + "; a player on the previous release (" + figures.now.version + ") fetches at most " +
           bytes_text(figures.fetch);
}
