/*
 * Gives one manifest entry its patches from the copies that the site's history names.
 * read_earlier_versions walks the history and groups old digests by folded file name; add_patches
 * then takes one such list and, for each old copy still stored, finds or makes the patch, weighs
 * it against what a player would fetch otherwise, stores it and records it in the entry. A stored
 * patch is decoded and digested before it is used again. Results go into the returned map or the
 * caller's entry; the reason a patch could not be made travels through the failure note.
 */
#include "release/patch_store.h"

#include "common/failure.h"
#include "common/files.h"
#include "common/sha256.h"
#include "release/dry_run.h"
#include "release/history.h"
#include "release/json_text.h"
#include "release/manifest_pair.h"
#include "release/manifest_reader.h"
#include "release/manifest_signature.h"
#include "release/names.h"
#include "release/patch_window.h"
#include "release/patch_writer.h"
#include "release/store.h"
#include "support/tool_args.h"

#include <algorithm>
#include <optional>

namespace {

// For messages only: paths and manifest entries carry the full digest.
std::string short_digest(const std::string& sha256) {
    return sha256.substr(0, 12);
}

// The bytes a player on the copy `old_sha256` fetches without a patch.
std::uint64_t chunk_road_bytes(const manifest_file& file, const std::string& old_sha256,
                               const patch_request& request) {
    // Without chunks or an index to compare, the other road is the whole file.
    if (!file.chunks || !request.index) return file.size;
    // The chunk index has to be fetched too, so its size is added: 3,000,000 bytes of new chunks
    // and a 20,000-byte index count as 3,020,000.
    const std::optional<std::uint64_t> chunks = new_chunk_bytes(*request.index, old_sha256, request.releases);
    return chunks ? *chunks + file.chunks->size : file.size;
}

// Whether `bytes`, decoded against the old file, give exactly the file of `new_sha256`: a patch
// under its name is reused only then, so one cut short or overwritten is made again.
bool patch_proven(const std::string& bytes, const std::filesystem::path& old_file,
                  const std::string& new_sha256, std::uint64_t new_size) {
    std::string old_bytes;
    if (bytes.empty() || !read_whole_file(old_file, old_bytes)) return false;
    const std::string rebuilt = decode_patch(old_bytes, bytes, new_size);
    // decode_patch has already refused a wrong length; the digest settles the content.
    return !rebuilt.empty() && sha256_hex(rebuilt) == new_sha256;
}

// The patch's bytes: the one stored under its name, or a new one. "" with the reason noted when
// none can be made.
std::string patch_bytes(const std::filesystem::path& stored, const std::filesystem::path& old_file,
                        const manifest_file& file, const patch_request& request, bool& reused) {
    std::string bytes;
    reused = read_whole_file(stored, bytes) && patch_proven(bytes, old_file, file.sha256, file.size);
    if (reused) return bytes;
    // The failed look at the stored patch may have left a reason behind; cleared, so the one
    // add_patches reports comes from make_patch.
    clear_failure();
    return make_patch(old_file, request.new_bytes, most_patch_window_log);
}

}  // namespace

// The name fixes both ends of the patch, so a later publication of the same pair looks in the same
// place and can reuse it.
std::string patch_path(const std::string& old_sha256, const std::string& new_sha256) {
    return "patches/" + old_sha256 + "-" + new_sha256;
}

earlier_versions read_earlier_versions(const std::filesystem::path& releases, std::size_t count,
                                       const std::vector<p256_public_key>& keys,
                                       const std::function<void(const std::string&)>& warn) {
    earlier_versions versions;
    const std::vector<std::uint64_t> serials = history_serials(releases);
    // An entry passed over still counts: with `count` 3 and one unreadable entry, two releases are
    // used.
    for (std::size_t i = 0; i < serials.size() && i < count; ++i) {
        const std::filesystem::path entry = history_manifest(releases, serials[i]);
        std::string body;
        std::string signature;
        manifest_content content;
        std::string problem;
        if (!read_whole_file(entry, body) || !read_manifest_content(body, content, problem)) {
            if (warn) warn(path_utf8(entry) + " cannot be read: no patches from its files");
            continue;
        }
        if (!keys.empty()) {
            read_whole_file(std::filesystem::path(entry) += ".sig", signature);
            // A negative clock: an expired entry still names the files it named.
            const manifest_verdict verdict = check_signed_manifest(body, signature, keys, 0, -1);
            if (!verdict.accepted) {
                if (warn)
                    warn(path_utf8(entry) + " does not verify (" + verdict.refusal +
                         "): no patches from its files");
                continue;
            }
        }
        for (const manifest_file& file : content.files) {
            // Folding joins spellings of one name across releases; the first sight of a name
            // creates its list.
            std::vector<std::string>& digests = versions[folded_name(file.name)];
            // Keeps the order of first sight: digests A, B, A from newest to oldest give A, B.
            if (std::find(digests.begin(), digests.end(), file.sha256) == digests.end())
                digests.push_back(file.sha256);
        }
    }
    return versions;
}

bool add_patches(manifest_file& file, const std::vector<std::string>& earlier, const patch_request& request,
                 std::string& error) {
    for (const std::string& old_sha256 : earlier) {
        // The digest becomes part of a path below, so any other text is passed over first.
        if (old_sha256 == file.sha256 || !is_digest_text(old_sha256)) continue;
        const std::filesystem::path old_file = request.releases / utf8_path(stored_path(old_sha256));
        if (std::error_code absent; !std::filesystem::exists(old_file, absent)) continue;  // pruned
        const std::string path = patch_path(old_sha256, file.sha256);
        const std::filesystem::path stored = request.releases / utf8_path(path);
        bool reused = false;
        const std::string bytes = patch_bytes(stored, old_file, file, request, reused);
        const std::string pair = file.name + " from " + short_digest(old_sha256);
        if (bytes.empty()) {
            if (request.warn) request.warn(pair + ": no patch: " + last_failure());
            continue;
        }
        const std::uint64_t chunks = chunk_road_bytes(file, old_sha256, request);
        const std::string figures = std::to_string(bytes.size()) + " bytes beside the file's " +
                                    std::to_string(file.size) + " and the chunks' " + std::to_string(chunks);
        // Against 1,000,000 bytes by the chunks road a patch of 900,000 is listed and one of
        // 900,001 is not.
        if (static_cast<double>(bytes.size()) > patch_share_limit * static_cast<double>(chunks)) {
            if (request.report)
                request.report("patch " + pair + ": " + figures + ": not clearly smaller, not listed");
            continue;
        }
        std::string reason;
        // Written before it is listed, so the entry names no patch whose write failed. A reused
        // one was proven to hold these bytes already.
        if (request.write && !reused && !write_text_file(stored, bytes, &reason)) {
            error = "cannot write " + path_utf8(stored) + ": " + reason;
            return false;
        }
        if (request.report)
            request.report("patch " + pair + ": " + figures + (reused ? " (stored before)" : ""));
        file.patches.push_back(manifest_patch{old_sha256, path, bytes.size(), sha256_hex(bytes)});
    }
    return true;
}
