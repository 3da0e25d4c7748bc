#pragma once
// A file rebuilt from the copy the player has and a patch against it: a zstd frame written with
// that copy as its reference prefix (what `zstd --patch-from` writes). A recompiled executable
// changes a little everywhere, so chunks find little to keep; a patch costs a few percent.

#include "release/patch_window.h"

#include <cstdint>
#include <filesystem>
#include <string_view>

// The window a patch's frame header asks for; 0 when the bytes are not the start of a zstd frame.
std::uint64_t patch_window(const std::filesystem::path& patch);

// Decodes `patch` against `reference` into a fresh `target` and proves it: true when `target` then
// holds exactly the bytes whose digest text is `expected_sha256`, flushed to disk. On false the
// target is removed, and the reason noted: a window above the limit, a frame that names a size
// other than `listed_size` or makes more than it, a damaged patch or one of another reference
// (zstd's words), or a result whose digest is not the wanted one. No more than `listed_size` bytes
// are ever written.
bool apply_patch(const std::filesystem::path& reference, const std::filesystem::path& patch,
                 const std::filesystem::path& target, std::string_view expected_sha256,
                 std::uint64_t listed_size);
