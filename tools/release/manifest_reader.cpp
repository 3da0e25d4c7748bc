/*
 * Parses a manifest's JSON back into the manifest_content that render_manifest takes.
 * read_manifest_content checks the outer object, then passes its parts to a helper each for files
 * and pictures, and the file helper calls others for chunk indexes and patches. Optional parts may
 * be absent, but one that is present and incomplete fails the whole read. Stored paths of files,
 * pictures and the launcher are not read, because the writer derives them from the digests.
 */
#include "release/manifest_reader.h"

#include "common/json.h"
#include "release/game_path_rules.h"
#include "release/manifest_limits.h"
#include "release/manifest_signature.h"

namespace {

// Accepts only a number without a fraction, from 0 to below exact_number_limit. The range is
// checked before the cast, since converting a double that does not fit is undefined. 3.5 is cast
// to 3, which differs from 3.5, so it is refused; `number` has been overwritten by then and counts
// only when the result is true.
bool whole(const json_value& value, std::uint64_t& number) {
    if (value.kind != json_kind::number || value.number < 0 ||
        value.number >= static_cast<double>(exact_number_limit))
        return false;
    number = static_cast<std::uint64_t>(value.number);
    return static_cast<double>(number) == value.number;
}

// A falsy value means the file has no chunk index and is no error.
bool read_chunks(const json_value& chunks, manifest_file& file) {
    if (!chunks.truthy()) return true;
    manifest_chunks read{chunks.text_or("path", ""), 0, chunks.text_or("sha256", "")};
    if (read.path.empty() || read.sha256.empty() || !whole(chunks.member("size"), read.size)) return false;
    file.chunks = read;
    return true;
}

bool read_patches(const json_value& patches, manifest_file& file) {
    if (!patches.truthy()) return true;
    if (patches.kind != json_kind::array) return false;
    for (const json_value& item : patches.items) {
        manifest_patch read{item.text_or("from", ""), item.text_or("path", ""), 0,
                            item.text_or("sha256", "")};
        if (read.from.empty() || read.path.empty() || read.sha256.empty() ||
            !whole(item.member("size"), read.size))
            return false;
        file.patches.push_back(std::move(read));
    }
    return true;
}

// content.folders must be set before this runs, since it decides whether the sentinel entry is
// dropped. Kept, the sentinel would be listed twice when the manifest is rendered again.
bool read_files(const json_value& files, manifest_content& content) {
    for (const json_value& entry : files.items) {
        manifest_file file{entry.text_or("name", ""), entry.text_or("sha256", ""), 0};
        // Written for launchers from before folders only: the release writes it again.
        if (content.folders && file.name == folders_sentinel_name) continue;
        if (file.name.empty() || file.sha256.empty() || !whole(entry.member("size"), file.size) ||
            !read_chunks(entry.member("chunks"), file) || !read_patches(entry.member("patches"), file))
            return false;
        content.files.push_back(file);
    }
    return true;
}

bool read_pictures(const json_value& pictures, manifest_content& content) {
    manifest_pictures read;
    read.sha256 = pictures.text_or("sha256", "");
    std::uint64_t head = 0;
    if (read.sha256.empty() || !whole(pictures.member("head"), head)) return false;
    read.table.head = head;
    for (const json_value& sheet : pictures.member("sheets").items) {
        pack_sheet entry;
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
        // A sheet is an array of offset, size and digest, the form render_pictures writes.
        if (sheet.items.size() < 3 || !whole(sheet.items[0], offset) || !whole(sheet.items[1], size) ||
            sheet.items[2].kind != json_kind::string)
            return false;
        entry.offset = offset;
        entry.size = size;
        // Both lists grow together, so index i means the same sheet in each; render_pictures
        // relies on that.
        read.table.sheets.push_back(entry);
        read.sheet_digests.push_back(sheet.items[2].text);
    }
    content.pictures = read;
    return true;
}

}  // namespace

bool read_manifest_content(const std::string& body, manifest_content& content, std::string& problem) {
    // Clears what an earlier read left. After a failure `content` may be partly filled and must
    // not be used.
    content = {};
    json_value manifest;
    if (!parse_json(body.data(), body.size(), manifest) || manifest.kind != json_kind::object) {
        problem = "not a JSON manifest";
        return false;
    }
    content.version = manifest.text_or("version", "");
    std::uint64_t serial = 0;
    // A serial that is missing or not whole does not fail the read; it stays 0. The expiry is not
    // read at all, so content.expires stays empty until a caller sets it.
    if (manifest_number(manifest, "serial", serial) == number_state::whole) content.serial = serial;
    const json_value& windows = manifest.member("windows");
    content.folders = windows.member(folders_member).truthy();
    if (!read_files(windows.member("files"), content)) {
        problem =
            "a file entry lacks its name, digest or size, or its chunk index's or a patch's path, size or "
            "digest";
        return false;
    }
    if (windows.member("pictures").truthy() && !read_pictures(windows.member("pictures"), content)) {
        problem = "the pictures entry lacks its digest, head or sheets";
        return false;
    }
    const json_value& launcher = windows.member("launcher");
    if (launcher.truthy()) {
        manifest_launcher entry{launcher.text_or("sha256", ""), 0};
        if (entry.sha256.empty() || !whole(launcher.member("size"), entry.size)) {
            problem = "the launcher entry lacks its digest or size";
            return false;
        }
        content.launcher = entry;
    }
    return true;
}
