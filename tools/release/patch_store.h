#pragma once
// The patches a publication stores beside its files: "patches/<old sha256>-<new sha256>" under
// "releases/", immutable like the files, each rebuilding a file from the copy a player of one of
// the site's earlier releases holds. One is written only where it is clearly smaller than the
// chunks that player would fetch otherwise.

#include "common/signature.h"
#include "release/chunk_index.h"
#include "release/manifest_writer.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

// A patch is listed only when it is at most this share of what the chunks road would fetch: a
// patch costs the player a decode, and a near tie is not worth a second road; a tenth less is
// (on a compressed archive, zstd's patch saves 13 % of the chunks' bytes for every such player).
inline constexpr double patch_share_limit = 0.9;

// The digests each file had in the site's earlier releases, by the file's folded name, newest first
// and each once.
using earlier_versions = std::map<std::string, std::vector<std::string>>;

// The files of the `count` newest releases the site's history keeps ("manifests/<serial>.json").
// With `keys` an entry is used only when one of them verifies its signature (its expiry does not
// matter: the files it names are what they were); without, the entries are taken as they are.
// `warn` (may be empty) is told of each entry passed over.
earlier_versions read_earlier_versions(const std::filesystem::path& releases, std::size_t count,
                                       const std::vector<p256_public_key>& keys,
                                       const std::function<void(const std::string&)>& warn);

struct patch_request {
    const std::filesystem::path& releases;
    const std::filesystem::path& new_bytes;          // the stored copy, or the build's file in a dry run
    const chunk_index* index;                        // the new file's chunk index; null: it has none
    bool write;                                      // false: judge and measure, write nothing
    std::function<void(const std::string&)> report;  // one line per patch, with its figures
    std::function<void(const std::string&)> warn;
};

// Adds to `file` a patch from each earlier digest of its name whose file the site still holds and
// for which the patch is clearly smaller than the chunks (or the whole file) a player fetches. A
// patch already stored under its name is reused. False with `error` set when one cannot be stored.
bool add_patches(manifest_file& file, const std::vector<std::string>& earlier, const patch_request& request,
                 std::string& error);

// The remote path of the patch from `old_sha256` to `new_sha256`, relative to "releases/".
std::string patch_path(const std::string& old_sha256, const std::string& new_sha256);
