/*
 * Decodes the stored patches against the earlier files they start from and compares the digest of
 * the outcome with the entry's. The public function visits the patches array of each file entry;
 * check_patch tests the patch's own digest and size first, then loads the earlier file and
 * decodes. The checks of the patch file only add findings, so decoding is still tried after them,
 * while a missing input ends the work quietly.
 */
#include "common/files.h"
#include "common/json.h"
#include "common/sha256.h"
#include "release/lint.h"
#include "release/lint_paths.h"
#include "release/patch_writer.h"
#include "release/store.h"
#include "support/tool_args.h"

#include <filesystem>
#include <new>

namespace {

void check_patch(const json_value& patch, const json_value& entry, const std::string& where,
                 const std::filesystem::path& releases, std::vector<std::string>& findings) {
    const json_value& path = patch.member("path");
    if (patch.kind != json_kind::object || path.kind != json_kind::string || !local_path(path.text)) return;
    std::string bytes;
    if (!read_whole_file(releases / utf8_path(path.text), bytes)) return;
    const std::string digest = sha256_hex(bytes);
    if (digest != patch.text_or("sha256", ""))
        findings.push_back(where + ".sha256: the stored patch's digest is " + digest +
                           ": the launcher refuses the patch and takes chunks or the whole file");
    const json_value& size = patch.member("size");
    // Only a patch larger than listed is reported: with 500 listed, 520 stored bytes are a finding
    // and 480 are not. A changed patch of smaller size is still caught by its digest.
    if (size.kind == json_kind::number && static_cast<double>(bytes.size()) > size.number)
        findings.push_back(where + ".size: the stored patch is " + std::to_string(bytes.size()) +
                           " bytes, more than listed: the launcher stops its fetch");
    const std::string from = patch.text_or("from", "");
    std::string old_bytes;
    // The earlier file is found through its digest alone. The path built from it passes local_path
    // like any other, because "from" is manifest text and could otherwise lead out of the folder.
    if (from.empty() || !local_path(stored_path(from)) ||
        !read_whole_file(releases / utf8_path(stored_path(from)), old_bytes))
        return;
    // The stored file's own size bounds the decoding, whatever the entry lists: a listed size of
    // 1e15 is a finding of the size check, not an allocation of a petabyte here.
    const json_value& file_path = entry.member("path");
    if (file_path.kind != json_kind::string || !local_path(file_path.text)) return;
    std::error_code error;
    const std::uintmax_t stored_size =
        std::filesystem::file_size(releases / utf8_path(file_path.text), error);
    // Without the stored file there is no bound for the decoding, so the patch is not judged.
    if (error) return;
    std::string rebuilt;
    try {
        rebuilt = decode_patch(old_bytes, bytes, stored_size);
    } catch (const std::bad_alloc&) {
        // Running out of memory says nothing about the patch, so it gets a finding of its own and
        // the linter carries on with the next one.
        findings.push_back(where + ": not decoded: no memory for the " + std::to_string(stored_size) +
                           " bytes of the stored file");
        return;
    }
    // An empty result is how a failed decode shows here. Anything else must match the entry's
    // digest, not merely the stored file, since the stored copy may itself hold other bytes.
    if (rebuilt.empty() || sha256_hex(rebuilt) != entry.text_or("sha256", ""))
        findings.push_back(where + ": decoded against " + stored_path(from) +
                           " it does not give the file (or needs a window above the launcher's limit): the "
                           "launcher falls back to chunks or the whole file");
}

}  // namespace

std::vector<std::string> lint_patches(std::string_view body, const std::filesystem::path& releases_folder) {
    std::vector<std::string> findings;
    json_value manifest;
    if (!parse_json(body.data(), body.size(), manifest)) return findings;
    const json_value& files = manifest.member("windows").member("files");
    for (std::size_t i = 0; i < files.items.size(); ++i) {
        const json_value& entry = files.items[i];
        const json_value& patches = entry.member("patches");
        if (patches.kind != json_kind::array) continue;
        for (std::size_t j = 0; j < patches.items.size(); ++j)
            check_patch(patches.items[j], entry,
                        "windows.files[" + std::to_string(i) + "].patches[" + std::to_string(j) + "]",
                        releases_folder, findings);
    }
    return findings;
}
