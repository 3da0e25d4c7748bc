#pragma once
// A manifest rebuilt from the one a player kept and a small patch, so that a release costs a
// player its change rather than the whole manifest again. The manifest writer puts one entry on
// a line, so a release changing a few files changes a few lines: the patch says which stretches of
// the old manifest to copy or pass over and which bytes to put between them, zstd-compressed.
// Applying it reads the old manifest once from its start and writes the new one as it goes, in
// memory that does not grow with either. What comes out is proven like a fetched manifest (by its
// signature): a patch is a way to the bytes, never a reason to trust them.
//
// The decoded patch is text and bytes:
//
//   torvale manifest patch 1\n
//   c N\n        copy the next N bytes of the old manifest
//   s N\n        pass over the next N bytes of the old manifest
//   i N\n<N bytes> put these N bytes
//   end\n        the old manifest has been read to its end; nothing follows
//
// The site keeps one per manifest it came from, under "releases/" + manifest_patch_path(digest of
// that manifest), each leading to the current manifest.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

inline constexpr std::string_view manifest_patch_heading = "torvale manifest patch 1\n";
// The decoder's window is bounded, whatever a frame asks: a patch is small, and the player's memory
// is not the site's to spend.
inline constexpr int manifest_patch_window_log_max = 23;

// "manifest-patches/<sha256>": where, under "releases/", the patch from the manifest of that
// digest (64 lower-case hex digits) lies.
std::string manifest_patch_path(std::string_view old_manifest_sha256);

// Reads up to `size` bytes into `into`; 0 at the end (or on a failure, which the caller tells by
// its own state).
using byte_source = std::function<std::size_t(char* into, std::size_t size)>;
// Takes the next bytes of the new manifest; false stops the patch as failed.
using byte_sink = std::function<bool(const char* data, std::size_t size)>;

// Rebuilds the new manifest into `out` from `old_manifest`, read from where it stands to its end,
// and `patch` (one whole zstd frame). False, with the reason noted (common/failure.h), for a patch
// that is not one whole frame of this format, that reads past the old manifest's end or stops
// before it, or that would make more than `most_bytes`; what went to `out` is then of no use.
bool apply_manifest_patch(const byte_source& old_manifest, std::string_view patch, const byte_sink& out,
                          std::uint64_t most_bytes);

// apply_manifest_patch on an old manifest held in memory, the new one made into `made`: for the
// publisher's tools, which hold the history's manifests whole anyway.
bool apply_manifest_patch_to_text(std::string_view old_manifest, std::string_view patch, std::string& made,
                                  std::uint64_t most_bytes);
