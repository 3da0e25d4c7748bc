#pragma once
// What a publication would change: told before anything is written, so a publisher sees the
// upload and the players' download it costs.

#include "release/chunk_index.h"
#include "release/manifest_writer.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The chunk indexes of the release being published, by the digest of the file each describes.
using chunk_indexes = std::map<std::string, chunk_index>;

// The bytes of the chunks of `next` that a copy of the file `old_sha256` lacks; none when the
// old copy's chunks cannot be known (its index and its file are both gone from the site).
std::optional<std::uint64_t> new_chunk_bytes(const chunk_index& next, const std::string& old_sha256,
                                             const std::filesystem::path& releases);

// Lines for the publisher, comparing `next` with the manifest the site serves now under `releases`:
// the files added, changed and removed, the new bytes to upload, and what a player on the current
// release fetches (with the chunk indexes: the index and the chunks the old copy lacks).
std::vector<std::string> describe_release(const manifest_content& next, const std::filesystem::path& releases,
                                          const chunk_indexes& indexes);

// One line: the release's size beside the most a player on the site's current release fetches.
std::string fetch_summary(const manifest_content& next, const std::filesystem::path& releases,
                          const chunk_indexes& indexes);
