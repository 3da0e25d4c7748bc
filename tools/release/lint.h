#pragma once
// Checks a published manifest for what the launcher would silently mishandle: it never reports a
// manifest error to the player, it skips, defaults, refetches or falls back instead.

#include "common/signature.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// One finding per line, each "where: what happens in the launcher", in document order. Empty when
// the manifest is clean.
std::vector<std::string> lint_manifest(std::string_view body);

// The findings of a signed site: the manifest's signature file checked against `keys` as a
// launcher built with them checks it (a serial is required; the replay check needs a player's
// record and is not made), with `now` as the clock. Empty when such a launcher takes the manifest.
std::vector<std::string> lint_signature(std::string_view body, std::string_view signature_text,
                                        const std::vector<p256_public_key>& keys, std::int64_t now);

// The findings of a manifest beside its stored files: every entry whose "size" differs from the
// file its "path" names under `releases_folder` (the launcher refuses the download, or stops it
// short). Paths that leave the folder and files not there are not judged.
std::vector<std::string> lint_stored_sizes(std::string_view body,
                                           const std::filesystem::path& releases_folder);

// The findings of the stored files a manifest names beside it under `releases_folder`: each file,
// the pack and the launcher must hold exactly the bytes of the digest its entry lists (a copy
// overwritten with other bytes is refused by every launcher). Files not there are not judged.
std::vector<std::string> lint_stored_digests(std::string_view body,
                                             const std::filesystem::path& releases_folder);

// The findings of the chunk indexes a manifest names beside their files under `releases_folder`:
// each index must be the bytes its digest names, of a format and parameters the launcher cuts
// with, and describe its file exactly (its size, each chunk's length and digest, cut where the
// chunker cuts). Indexes not there are not judged; without its file an index is judged alone.
std::vector<std::string> lint_chunk_indexes(std::string_view body,
                                            const std::filesystem::path& releases_folder);

// The findings of the patches a manifest names beside their files under `releases_folder`: each
// patch must be the bytes its digest and size name and, decoded against the stored file its "from"
// names within the launcher's window limit, give exactly the entry's file. Patches or earlier files
// not there are not judged.
std::vector<std::string> lint_patches(std::string_view body, const std::filesystem::path& releases_folder);

// The findings of the manifest patches beside `body`, the site's current manifest, under
// `releases_folder`: each must start from a manifest of the history (it is named by that manifest's
// digest) and, applied as the launcher applies it, give exactly `body`; a player meeting one that
// does not fetches the whole manifest.
std::vector<std::string> lint_manifest_patches(std::string_view body,
                                               const std::filesystem::path& releases_folder);
