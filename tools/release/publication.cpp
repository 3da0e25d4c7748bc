#include "release/publication.h"

#include "release/manifest_limits.h"
#include "release/manifest_pair.h"
#include "release/manifest_signature.h"

std::string publish_manifest(const std::filesystem::path& releases, const manifest_content& content,
                             const p256_private_key* key) {
    manifest_pair pair{render_manifest(content), ""};
    if (pair.manifest.size() > manifest_max_bytes)
        return "the manifest would be " + std::to_string(pair.manifest.size()) +
               " bytes; the launcher reads at most 8,388,607 (too many sheets in the pack)";
    if (key) {
        pair.signature = sign_manifest(pair.manifest, *key);
        if (pair.signature.empty()) return "the manifest could not be signed with the key";
    }
    if (std::string problem = keep_in_history(releases, content.serial, pair); !problem.empty())
        return problem;
    std::string problem = place_manifest_pair(releases, pair);
    if (!problem.empty()) {
        // A serial that was never served must not be offered for a rollback.
        std::error_code ignored;
        std::filesystem::path history = history_manifest(releases, content.serial);
        std::filesystem::remove(history, ignored);
        std::filesystem::remove(history += ".sig", ignored);
    }
    return problem;
}
