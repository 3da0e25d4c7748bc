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

inline constexpr std::uint64_t not_held = UINT64_MAX;

// What the check learnt of one file: its index, where the local copy holds each chunk, and what
// its ".new" already proves.
struct chunk_plan {
    chunk_index index;
    std::vector<std::uint64_t> local_at;  // per chunk: its offset in the local copy, or not_held
    proven_prefix kept;
    std::uint64_t to_fetch = 0;  // bytes of the chunks that must be fetched
};

// Fetches the index at `index_url` (no more than its listed size, proven by its listed digest),
// cuts the local copy in one read and reads what `temporary` holds. Nothing, with the reason
// noted, when the index cannot be used.
std::optional<chunk_plan> plan_chunks(const std::string& index_url, const file_entry& file,
                                      const std::filesystem::path& local,
                                      const std::filesystem::path& temporary, retry_rule& retry);
