/*
 * Builds the manifest's JSON by appending text in a fixed order, without a JSON tree.
 * render_manifest writes the outer object and calls a helper for files and one for pictures, all
 * adding to the same string. Optional parts bring their own leading comma, so each can be left out
 * without breaking the syntax around it. read_manifest_content reads the same layout back, so a
 * change to a member here needs one there.
 */
#include "release/manifest_writer.h"

#include "release/game_path_rules.h"
#include "release/json_text.h"
#include "release/store.h"

namespace {

// The path is derived from the digest, so the two cannot disagree in the output.
std::string stored_location(const std::string& sha256) {
    return "\"sha256\": " + json_quote(sha256) + ", \"path\": " + json_quote(stored_path(sha256));
}

// Writes nothing for an empty list, so a file without patches has no "patches" member.
void render_patches(const std::vector<manifest_patch>& patches, std::string& out) {
    if (patches.empty()) return;
    out += ", \"patches\": [";
    for (std::size_t i = 0; i < patches.size(); ++i) {
        const manifest_patch& patch = patches[i];
        out += (i == 0 ? "" : ", ");
        out += "{\"from\": " + json_quote(patch.from) + ", \"path\": " + json_quote(patch.path) +
               ", \"size\": " + std::to_string(patch.size) + ", \"sha256\": " + json_quote(patch.sha256) +
               "}";
    }
    out += "]";
}

void render_files(const std::vector<manifest_file>& files, bool folders, std::string& out) {
    out += "    \"files\": [";
    if (folders)
        out += "\n      {\"name\": " + json_quote(std::string(folders_sentinel_name)) +
               ", \"sha256\": " + json_quote(std::string(folders_sentinel_sha256)) +
               ", \"path\": " + json_quote(std::string(folders_sentinel_path)) + ", \"size\": 0}";
    for (std::size_t i = 0; i < files.size(); ++i) {
        const manifest_file& file = files[i];
        // With folders the sentinel entry already stands first, so even file 0 needs a comma
        // before it.
        out += i == 0 && !folders ? "\n" : ",\n";
        out += "      {\"name\": " + json_quote(file.name) + ", " + stored_location(file.sha256) +
               ", \"size\": " + std::to_string(file.size);
        if (file.chunks)
            out += ", \"chunks\": {\"path\": " + json_quote(file.chunks->path) +
                   ", \"size\": " + std::to_string(file.chunks->size) +
                   ", \"sha256\": " + json_quote(file.chunks->sha256) + "}";
        render_patches(file.patches, out);
        out += "}";
    }
    // With neither files nor sentinel the list closes on its own line as "[]".
    out += files.empty() && !folders ? "]" : "\n    ]";
}

// Starts with a comma because it follows the file list. pictures.sheet_digests must hold at least
// as many entries as the table has sheets, since both are read with one index and no check.
void render_pictures(const manifest_pictures& pictures, std::string& out) {
    out += ",\n    \"pictures\": {\n      " + stored_location(pictures.sha256) +
           ",\n      \"head\": " + std::to_string(pictures.table.head) + ",\n      \"sheets\": [";
    const std::vector<pack_sheet>& sheets = pictures.table.sheets;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        out += i == 0 ? "\n" : ",\n";
        // Without indentation: a pack of many sheets must still fit the launcher's manifest limit.
        out += '[';
        out += std::to_string(sheets[i].offset) + "," + std::to_string(sheets[i].size) + "," +
               json_quote(pictures.sheet_digests[i]) + "]";
    }
    out += "]\n    }";
}

}  // namespace

std::string render_manifest(const manifest_content& content) {
    std::string out = "{\n  \"version\": " + json_quote(content.version) +
                      ",\n  \"serial\": " + std::to_string(content.serial) + ",\n";
    // Left out entirely when unset, not written as 0 or null.
    if (content.expires) out += "  \"expires\": " + std::to_string(*content.expires) + ",\n";
    out += "  \"windows\": {\n";
    if (content.folders) out += "    \"" + std::string(folders_member) + "\": true,\n";
    render_files(content.files, content.folders, out);
    if (content.pictures) render_pictures(*content.pictures, out);
    // Comes last in "windows"; the comma belongs to this part, so the object closes correctly with
    // or without it.
    if (content.launcher)
        out += ",\n    \"launcher\": {" + stored_location(content.launcher->sha256) +
               ", \"size\": " + std::to_string(content.launcher->size) + "}";
    out += "\n  }\n}\n";
    return out;
}
