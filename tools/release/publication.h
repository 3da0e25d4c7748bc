#pragma once
// The last step of every publication (a release, a rollback, a refresh): the manifest is rendered,
// signed, kept in the site's history, the patches to it from the history's newest manifests written
// (release/manifest_patches.h), and put in place.

#include "common/signature.h"
#include "release/manifest_writer.h"

#include <filesystem>
#include <functional>
#include <string>

// Returns "" once the site serves `content`, else why it still serves what it did. `key` may be
// null: an unsigned release. `report`, when given, is told which manifest patches were written.
std::string publish_manifest(const std::filesystem::path& releases, const manifest_content& content,
                             const p256_private_key* key,
                             const std::function<void(const std::string& line)>& report = {});
