#pragma once
// Content-defined chunking (FastCDC): a Gear rolling hash cuts a file where its content says, so
// an edit moves only the cut points near it and the chunks before and after it stay the same
// bytes, found again wherever they now lie. The publishing tool and the launcher cut with this one
// chunker; a cut point that moved between the two would make every chunk look new.
//
// Normalised chunking: before the average size a cut needs two more zero bits of the hash than
// after it, so chunk sizes gather near the average. No cut is made before `min_size` (those bytes
// are not even hashed) and one is forced at `max_size`.

#include <cstddef>
#include <cstdint>
#include <vector>

struct chunk_parameters {
    std::uint32_t min_size = 0;
    std::uint32_t average_size = 0;  // a power of two
    std::uint32_t max_size = 0;

    bool operator==(const chunk_parameters&) const = default;
};

// The smallest average; larger files take larger ones so that an index stays near 4,096 chunks.
inline constexpr std::uint32_t smallest_chunk_average = 16 * 1024;
// The largest the launcher takes: its chunk buffer holds one max-size chunk (4 x this).
inline constexpr std::uint32_t largest_chunk_average = 4 * 1024 * 1024;
inline constexpr std::uint64_t chunks_per_index_goal = 4096;

// min = average / 4, max = 4 x average.
chunk_parameters chunk_parameters_for_average(std::uint32_t average_size);
// 16 KiB up to 64 MiB; above, the smallest power of two that keeps the file near 4,096 chunks.
chunk_parameters chunk_parameters_for_size(std::uint64_t file_size);
// Whether these are parameters the launcher cuts with: a power-of-two average within the bounds
// above, with the min and max that go with it.
bool chunk_parameters_known(const chunk_parameters& parameters);

// Cuts a stream fed in pieces of any size; the cut points depend only on the bytes.
class content_chunker {
public:
    explicit content_chunker(chunk_parameters parameters);

    // Feeds the next bytes; appends the length of every chunk that ends within them to `lengths`.
    void feed(const std::uint8_t* data, std::size_t size, std::vector<std::uint32_t>& lengths);
    // Ends the stream: appends the last chunk's length when one is open.
    void finish(std::vector<std::uint32_t>& lengths);

private:
    chunk_parameters parameters_;
    std::uint64_t small_mask_;  // before the average: more bits must be zero
    std::uint64_t large_mask_;  // after it: fewer
    std::uint32_t length_ = 0;  // of the chunk under way
    std::uint64_t hash_ = 0;
};

// The chunk lengths of a whole buffer, as the streaming chunker gives them.
std::vector<std::uint32_t> cut_chunks(const std::uint8_t* data, std::size_t size,
                                      chunk_parameters parameters);
