#include "release/dry_run.h"

#include "common/files.h"
#include "release/manifest_reader.h"

#include <map>
#include <set>

namespace {

std::string bytes_text(std::uint64_t bytes) {
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// The new stored files: each digest once, and only when the site does not hold it yet.
std::uint64_t upload_bytes(const manifest_content& next, const std::filesystem::path& releases,
                           std::size_t& count) {
    std::map<std::string, std::uint64_t> sizes;
    for (const manifest_file& file : next.files) sizes[file.sha256] = file.size;
    if (next.pictures) {
        const pack_table& table = next.pictures->table;
        sizes[next.pictures->sha256] =
            table.sheets.empty() ? table.head : table.sheets.back().offset + table.sheets.back().size;
    }
    if (next.launcher) sizes[next.launcher->sha256] = next.launcher->size;
    std::uint64_t total = 0;
    count = 0;
    for (const auto& [digest, size] : sizes) {
        std::error_code ignored;
        if (std::filesystem::exists(releases / "files" / digest, ignored)) continue;
        total += size;
        ++count;
    }
    return total;
}

// A player whose pack is the current one fetches the changed sheets only, and the head.
std::uint64_t pack_fetch(const manifest_pictures& next, const manifest_pictures* now,
                         std::vector<std::string>& lines) {
    const std::vector<pack_sheet>& sheets = next.table.sheets;
    const std::uint64_t whole = sheets.empty() ? next.table.head : sheets.back().offset + sheets.back().size;
    if (!now) {
        lines.push_back("added pictures.tpak (" + bytes_text(whole) + ")");
        return whole;
    }
    if (now->sha256 == next.sha256) return 0;
    const std::set<std::string> held(now->sheet_digests.begin(), now->sheet_digests.end());
    std::uint64_t fetch = next.table.head;
    std::size_t changed = 0;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        if (held.count(next.sheet_digests[i])) continue;
        fetch += sheets[i].size;
        ++changed;
    }
    lines.push_back("changed pictures.tpak: " + std::to_string(changed) + " of " +
                    std::to_string(sheets.size()) + " sheets");
    return fetch;
}

}  // namespace

std::vector<std::string> describe_release(const manifest_content& next,
                                          const std::filesystem::path& releases) {
    std::vector<std::string> lines;
    manifest_content now;
    std::string body;
    std::string problem;
    const bool has_current =
        read_whole_file(releases / "manifest.json", body) && read_manifest_content(body, now, problem);
    lines.push_back(has_current ? "against the site's release " + now.version + " (serial " +
                                      std::to_string(now.serial) + ")"
                                : "the site serves no release yet: everything is new");
    std::map<std::string, const manifest_file*> current;
    for (const manifest_file& file : now.files) current[file.name] = &file;
    std::uint64_t fetch = 0;
    for (const manifest_file& file : next.files) {
        const auto found = current.find(file.name);
        if (found == current.end()) {
            lines.push_back("added " + file.name + " (" + bytes_text(file.size) + ")");
            fetch += file.size;
        } else {
            if (found->second->sha256 != file.sha256) {
                lines.push_back("changed " + file.name + " (" + bytes_text(file.size) + ")");
                fetch += file.size;
            }
            current.erase(found);
        }
    }
    for (const auto& [name, file] : current)
        lines.push_back("removed " + name + " (it stays on players' disks; the launcher deletes nothing)");
    if (next.pictures) fetch += pack_fetch(*next.pictures, now.pictures ? &*now.pictures : nullptr, lines);
    if (next.launcher && (!now.launcher || now.launcher->sha256 != next.launcher->sha256)) {
        lines.push_back("changed launcher (" + bytes_text(next.launcher->size) + ")");
        fetch += next.launcher->size;
    }
    std::size_t count = 0;
    const std::uint64_t upload = upload_bytes(next, releases, count);
    lines.push_back("new bytes to upload: " + bytes_text(upload) + " in " + std::to_string(count) +
                    " stored files");
    lines.push_back("a player on the current release fetches: " + bytes_text(fetch));
    lines.push_back("would publish serial " + std::to_string(next.serial) + "; nothing written (dry run)");
    return lines;
}
