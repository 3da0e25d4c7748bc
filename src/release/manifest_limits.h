#pragma once
// What a release manifest may hold, for the launcher that reads it and the tools that write and
// lint it.

#include "common/http.h"

#include <cstdint>

// The launcher fetches the manifest whole into memory, and fetch_text refuses a longer body: a
// larger manifest is one no launcher reads.
inline constexpr std::uint64_t manifest_max_bytes = max_text_size;
// Sizes, offsets, serials and expiry times travel as JSON numbers (doubles): from this one on
// they are no longer exact.
inline constexpr std::uint64_t exact_number_limit = std::uint64_t{1} << 53;
