#pragma once
// The largest window a patch may ask the decoder for. The launcher holds up to that much of the
// new file while it decodes (less when the file is smaller), beside the reference, which stays
// mapped in the file cache; torvale-release writes no patch that needs more, since no launcher
// could use it.

#include <cstdint>

inline constexpr unsigned most_patch_window_log = 29;
inline constexpr std::uint64_t most_patch_window = std::uint64_t{1} << most_patch_window_log;
