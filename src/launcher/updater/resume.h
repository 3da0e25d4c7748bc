#pragma once
// What a cut transfer left in a file's ".new" and how the next run goes on from it, with no state
// kept anywhere else: with a chunk index, the longest run of whole chunks from its start that the
// index proves; without one, its bytes as they are, judged by the file's digest at the end.

#include "common/sha256.h"
#include "launcher/updater/manifest.h"
#include "launcher/updater/road_end.h"
#include "release/chunk_index.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

struct proven_prefix {
    std::size_t chunks = 0;  // the index's first chunks, each found whole and matching
    std::uint64_t bytes = 0;
    sha256_hasher digest;  // of those bytes, to go on with
};

// The proven start of `temporary`, read once in index order; none when it is missing, is a link or
// is not a plain file of its own.
proven_prefix prove_prefix(const std::filesystem::path& temporary, const chunk_index& index);

// The bytes a download of `file` without an index can go on from: the length of a plain
// `temporary` shorter than the listed size; 0 when it starts afresh.
std::uint64_t resumable_length(const file_entry& file, const std::filesystem::path& temporary);

// Downloads `file` whole into `temporary`, going on from what it holds when `may_resume`
// ("bytes=N-"); done when it is proven by the file's digest and on disk. A transfer that broke off
// leaves its bytes for the next attempt (try_again); a wrong result is removed, and when it was
// built on earlier bytes it is fetched once more from the start.
road_end fetch_whole(const std::string& url, const file_entry& file, const std::filesystem::path& temporary,
                     bool may_resume);
