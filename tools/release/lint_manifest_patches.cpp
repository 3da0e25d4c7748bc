/*
 * Tries the stored manifest patches the way a launcher would use them. It first reads the history
 * into a map keyed by digest, then walks the patch folder, takes each file name as the digest of
 * the manifest to start from, applies the patch and compares the result with the current body.
 */
#include "common/failure.h"
#include "common/files.h"
#include "common/sha256.h"
#include "release/history.h"
#include "release/lint.h"
#include "release/manifest_limits.h"
#include "release/manifest_pair.h"
#include "release/manifest_patch.h"
#include "support/tool_args.h"

#include <map>

std::vector<std::string> lint_manifest_patches(std::string_view body,
                                               const std::filesystem::path& releases_folder) {
    std::vector<std::string> findings;
    std::map<std::string, std::string> history;  // digest -> manifest
    for (const std::uint64_t serial : history_serials(releases_folder)) {
        std::string entry;
        if (read_whole_file(history_manifest(releases_folder, serial), entry)) {
            std::string digest = sha256_hex(entry);
            history.emplace(std::move(digest), std::move(entry));
        }
    }
    // The folder comes from the function that also names the patches, so both follow one layout.
    const std::filesystem::path folder = releases_folder / utf8_path(manifest_patch_path("")).parent_path();
    std::error_code error;
    // A folder that cannot be opened sets the error, and the loop then ends at once with no
    // findings.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = path_utf8(it->path().filename());
        const std::string where = manifest_patch_path(name) + ": ";
        const auto from = history.find(name);
        if (from == history.end()) {
            findings.push_back(where + "starts from no manifest of the history: no player asks for it");
            continue;
        }
        std::string patch;
        if (!read_whole_file(it->path(), patch)) {
            findings.push_back(where + "cannot be read");
            continue;
        }
        std::string rebuilt;
        clear_failure();
        // The result is held to the launcher's own limit for a manifest, so a patch that would
        // outgrow it counts as failed here too.
        const bool applied = apply_manifest_patch_to_text(from->second, patch, rebuilt, manifest_max_bytes);
        if (!applied)
            findings.push_back(where + last_failure() + ": players on that release fetch the whole manifest");
        else if (rebuilt != body)
            findings.push_back(
                where + "does not give the current manifest: players on that release fetch the whole one");
    }
    return findings;
}
