#include "release/publication.h"

#include "release/manifest_limits.h"
#include "release/manifest_pair.h"
#include "release/manifest_patches.h"
#include "release/manifest_signature.h"

std::string publish_manifest(const std::filesystem::path& releases, const manifest_content& content,
                             const p256_private_key* key,
                             const std::function<void(const std::string& line)>& report) {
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
    // Before the pair, as the upload order has them: a player whose signature changed finds the
    // patch to the manifest it signs. Only a signature proves what a patch makes: an unsigned site
    // has none (and keeps none of an earlier, signed one).
    const std::vector<manifest_patch_plan> patches =
        key ? plan_manifest_patches(releases, pair.manifest, content.serial)
            : std::vector<manifest_patch_plan>{};
    std::string problem = place_manifest_patches(releases, patches);
    if (problem.empty()) problem = place_manifest_pair(releases, pair);
    if (!problem.empty()) {
        // None may lead to a manifest the site does not serve: players fetch the whole one instead.
        place_manifest_patches(releases, {});
        // A serial that was never served must not be offered for a rollback.
        std::error_code ignored;
        std::filesystem::path history = history_manifest(releases, content.serial);
        std::filesystem::remove(history, ignored);
        std::filesystem::remove(history += ".sig", ignored);
    }
    if (problem.empty() && report && key) report(manifest_patches_line(patches, pair.manifest.size()));
    return problem;
}
