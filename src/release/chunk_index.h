#pragma once
// A published file's chunk index: the file cut by the content chunker, each chunk's length and
// SHA-256, so that a launcher holding an older copy fetches only the chunks it lacks, by byte
// ranges of the file itself. Binary, since it is fetched by every player of a changed file and
// must stay a small fraction of it (36 bytes for a 16 KiB chunk: about 0.22 %):
//
//   "TVCHUNK1"                       8 bytes: the format, the chunker's table included
//   min, average, max                3 x 32 bits
//   file size                        64 bits
//   chunk count                      32 bits
//   per chunk: length (32 bits), SHA-256 (32 bytes)
//
// All little-endian. Stored once per file digest, as "chunks/<file sha256>" under the releases.

#include "release/content_chunker.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr char chunk_index_magic[8] = {'T', 'V', 'C', 'H', 'U', 'N', 'K', '1'};
inline constexpr std::size_t chunk_index_head_size = 8 + 12 + 8 + 4;
inline constexpr std::size_t chunk_index_entry_size = 4 + 32;

struct chunk_entry {
    std::uint32_t length = 0;
    std::array<std::uint8_t, 32> sha256{};
};

struct chunk_index {
    chunk_parameters parameters;
    std::uint64_t file_size = 0;
    std::vector<chunk_entry> chunks;
};

std::string chunk_index_bytes(const chunk_index& index);

// False, with the reason noted (common/failure.h), unless `bytes` is an index the launcher can
// use whole: its own format, known parameters, every length within them (the last may be shorter
// than the minimum), lengths that add up to the file size, and nothing after the last entry.
bool read_chunk_index(std::string_view bytes, chunk_index& index);

// The index's size for `chunk_count` chunks.
constexpr std::uint64_t chunk_index_size(std::uint64_t chunk_count) {
    return chunk_index_head_size + chunk_index_entry_size * chunk_count;
}

// The path of a file's index under the releases folder, named by the file's digest.
std::string chunk_index_path(std::string_view file_sha256);

inline constexpr std::uint64_t chunk_not_held = UINT64_MAX;

// The chunks a copy of a file holds, found by digest and length: the one rule by which the launcher
// copies a chunk instead of fetching it and the dry run counts what a player fetches.
class held_chunks {
public:
    // `copy` is the copy as the new index's chunker cuts it.
    explicit held_chunks(const chunk_index& copy);

    // Where in the copy a chunk like `wanted` begins; chunk_not_held when the copy has none.
    std::uint64_t offset_of(const chunk_entry& wanted) const;

private:
    struct held {
        std::array<std::uint8_t, 32> sha256;
        std::uint32_t length;
        std::uint64_t offset;
    };
    std::vector<held> sorted_;
};
