#pragma once
#include <cstdint>

// The launcher keeps the manifest in memory and refuses a larger body.
inline constexpr std::uint64_t manifest_max_bytes = 8388607;
// Sizes and offsets travel as JSON numbers (doubles): beyond this they are no longer exact.
inline constexpr std::uint64_t exact_number_limit = std::uint64_t{1} << 53;
