#pragma once
// The last step of every publication (a release, a rollback): the manifest is rendered, signed,
// kept in the site's history and put in place.

#include "common/signature.h"
#include "release/manifest_writer.h"

#include <filesystem>
#include <string>

// Returns "" once the site serves `content`, else why it still serves what it did. `key` may be
// null: an unsigned release.
std::string publish_manifest(const std::filesystem::path& releases, const manifest_content& content,
                             const p256_private_key* key);
