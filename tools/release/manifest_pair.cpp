/*
 * Puts a manifest and its signature in place as a pair, and keeps copies of both under a release's
 * serial. place_manifest_pair writes the new files under temporary names, saves the old signature
 * under a second name, swaps in the signature and then the manifest, and puts the old signature
 * back if the last swap fails. scratch_names clears the leftovers on every return. Both functions
 * return an empty string on success and a reason otherwise.
 */
#include "release/manifest_pair.h"

#include "common/files.h"
#include "release/manifest_signature.h"
#include "release/store.h"
#include "support/tool_args.h"

#include <system_error>

namespace {

std::filesystem::path with_suffix(std::filesystem::path path, const char* suffix) {
    path += suffix;
    return path;
}

// The temporary names and the second name of the old signature, removed whatever the outcome.
struct scratch_names {
    std::filesystem::path manifest;
    std::filesystem::path signature;
    std::filesystem::path old_signature;

    ~scratch_names() {
        // Names already moved into place, or never created, no longer exist; removing them does
        // nothing and the error is ignored.
        for (const std::filesystem::path* path : {&manifest, &signature, &old_signature}) {
            std::error_code ignored;
            std::filesystem::remove(*path, ignored);
        }
    }
};

}  // namespace

std::string place_manifest_pair(const std::filesystem::path& releases, const manifest_pair& pair) {
    const std::filesystem::path manifest = releases / "manifest.json";
    const std::filesystem::path signature = releases / "manifest.json.sig";
    const scratch_names scratch{unique_temporary(manifest), unique_temporary(signature),
                                unique_temporary(with_suffix(signature, ".previous"))};
    std::error_code error;
    std::filesystem::create_directories(releases, error);
    std::string reason;
    // Both new files are fully written before anything live is touched, so a full disk fails here
    // with the site unchanged.
    if (!write_flushed_file(scratch.manifest, pair.manifest, reason))
        return "cannot write " + path_utf8(manifest) + ": " + reason;
    const bool is_signed = !pair.signature.empty();
    if (is_signed && !write_flushed_file(scratch.signature, pair.signature, reason))
        return "cannot write " + path_utf8(signature) + ": " + reason;

    // A second name for the old signature costs no space, so it can be put back on a full disk.
    std::filesystem::remove(scratch.old_signature, error);
    const bool had_signature = std::filesystem::exists(signature, error);
    if (had_signature) {
        // If the old signature cannot be kept there would be no way back, so publishing stops
        // before the first swap.
        std::filesystem::create_hard_link(signature, scratch.old_signature, error);
        if (error) return "cannot keep the site's signature while the new one goes in: " + error.message();
    }
    // An unsigned pair has to remove the old signature, which belongs to the manifest being
    // replaced. With none there before, nothing is done.
    if (is_signed ? !replace_file(scratch.signature, signature) : had_signature && !remove_file(signature))
        return "cannot put " + path_utf8(signature) + " in place: " + file_error_reason();
    if (replace_file(scratch.manifest, manifest)) return "";

    // Taken before the rollback, whose own file calls could overwrite the reason.
    reason = file_error_reason();
    // Undoes the signature step: an old signature is moved back, a new one with no predecessor is
    // removed, and an unsigned pair on an unsigned site has nothing to undo.
    const bool restored =
        had_signature ? replace_file(scratch.old_signature, signature) : !is_signed || remove_file(signature);
    return "cannot put " + path_utf8(manifest) + " in place: " + reason +
           (restored ? "; the site keeps its previous release"
                     : "; the old signature could not be put back either: publish again");
}

std::filesystem::path history_manifest(const std::filesystem::path& releases, std::uint64_t serial) {
    return releases / history_manifest_path(serial);
}

std::string keep_in_history(const std::filesystem::path& releases, std::uint64_t serial,
                            const manifest_pair& pair) {
    const std::filesystem::path manifest = history_manifest(releases, serial);
    std::string reason;
    if (!write_text_file(manifest, pair.manifest, &reason))
        return "cannot write " + path_utf8(manifest) + ": " + reason;
    const std::filesystem::path signature = releases / history_signature_path(serial);
    // A signature left from an earlier copy under the same serial would not belong to this
    // manifest.
    if (pair.signature.empty()) {
        std::error_code ignored;
        std::filesystem::remove(signature, ignored);
        return "";
    }
    if (!write_text_file(signature, pair.signature, &reason)) {
        // Takes the manifest out again, so a signed release does not stay in the history without
        // its signature.
        remove_file(manifest);
        return "cannot write " + path_utf8(signature) + ": " + reason;
    }
    return "";
}
