#pragma once
// The check's part of making a changed file from chunks: the file's published chunk index, which
// chunks of it the copy in the game folder already holds, and what a cut transfer left in its
// ".new". Counting the chunks to fetch here lets the progress bar count what is really fetched.

#include "launcher/updater/manifest.h"
#include "launcher/updater/resume.h"
#include "release/chunk_index.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class retry_rule;

inline constexpr std::uint64_t not_held = chunk_not_held;

// Neighbouring missing chunks go in one request up to this much: few requests for a long run of
// new chunks, and a request that breaks off costs little of what it brought.
inline constexpr std::uint64_t chunk_request_most = 4 << 20;

// How a new file is assembled from parts in order: what the check learnt of a file with a chunk
// index (its index, where the local copy holds each chunk, what its ".new" already proves), or the
// pictures pack's table read as parts with fixed cut points (its head, then its sheets).
struct chunk_plan {
    chunk_index index;
    std::vector<std::uint64_t> local_at;  // per part: its offset in the local copy, or not_held
    proven_prefix kept;
    std::uint64_t to_fetch = 0;  // bytes of the parts that must be fetched
    // The first parts have no digest of their own (the pack's head): only the whole file's digest
    // proves them, so each is asked for alone and none is copied.
    std::size_t without_digest = 0;
    std::uint64_t request_most = chunk_request_most;  // the longest run of parts asked in one request
    // Set: the publication lists parts after the last one here that cannot be made; the assembly
    // gives up with these words once it reaches them.
    std::string cut_short;
};

// Fetches the index at `index_url` (no more than its listed size, proven by its listed digest),
// cuts the local copy in one read and reads what `temporary` holds. Nothing, with the reason
// noted, when the index cannot be used.
std::optional<chunk_plan> plan_chunks(const std::string& index_url, const file_entry& file,
                                      const std::filesystem::path& local,
                                      const std::filesystem::path& temporary, retry_rule& retry);
