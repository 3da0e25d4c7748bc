#pragma once
// Patches from a file's earlier version: the new file compressed by zstd with the old one as its
// reference prefix and long-distance matching (what `zstd --patch-from` writes), so a recompiled
// executable, which changes a little everywhere, costs a few percent of its size.

#include <cstdint>
#include <filesystem>
#include <string>

// The window a patch between files of these sizes needs: the reference and the new file both
// within reach of the last byte written.
unsigned patch_window_log(std::uint64_t old_size, std::uint64_t new_size);

// The patch's bytes; "" when it cannot be made, with the reason noted (common/failure.h): a file
// that cannot be read, or a window above `most_window_log` (the launcher refuses one).
std::string make_patch(const std::filesystem::path& old_file, const std::filesystem::path& new_file,
                       unsigned most_window_log);

// The new file's bytes rebuilt from `old_bytes` and the patch; "" when the patch does not decode
// (lint checks each published patch against the file it names this way).
std::string decode_patch(const std::string& old_bytes, const std::string& patch, std::uint64_t new_size);
