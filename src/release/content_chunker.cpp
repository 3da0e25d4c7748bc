#include "release/content_chunker.h"

#include <algorithm>
#include <array>
#include <bit>

namespace {

// SplitMix64 from a fixed seed: a table anyone can regenerate, fixed forever, since both ends of
// the wire must cut alike. Changing it (or the seed) is a new index format.
constexpr std::array<std::uint64_t, 256> make_gear_table() {
    std::array<std::uint64_t, 256> table{};
    std::uint64_t state = 0x546f7276616c6531ULL;  // "Torvale1"
    for (std::uint64_t& entry : table) {
        state += 0x9e3779b97f4a7c15ULL;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        entry = z ^ (z >> 31);
    }
    return table;
}

constexpr std::array<std::uint64_t, 256> gear = make_gear_table();

// The Gear hash shifts left, so its top bits depend on the last 64 bytes and its low bits on
// only the last few: the masks take the top bits.
constexpr std::uint64_t top_bits(unsigned count) {
    return count == 0 ? 0 : ~std::uint64_t{0} << (64 - count);
}

// Rolls over data[0..end) from `at`; the position just after a cut, or `end` when none.
std::size_t roll(const std::uint8_t* data, std::size_t at, std::size_t end, std::uint64_t mask,
                 std::uint64_t& hash) {
    std::uint64_t h = hash;
    for (; at < end; ++at) {
        h = (h << 1) + gear[data[at]];
        if ((h & mask) == 0) {
            hash = h;
            return at + 1;
        }
    }
    hash = h;
    return end;
}

}  // namespace

chunk_parameters chunk_parameters_for_average(std::uint32_t average_size) {
    return chunk_parameters{average_size / 4, average_size, average_size * 4};
}

chunk_parameters chunk_parameters_for_size(std::uint64_t file_size) {
    std::uint64_t average = smallest_chunk_average;
    while (average < largest_chunk_average && (file_size + average - 1) / average > chunks_per_index_goal)
        average *= 2;
    return chunk_parameters_for_average(static_cast<std::uint32_t>(average));
}

bool chunk_parameters_known(const chunk_parameters& parameters) {
    const std::uint32_t average = parameters.average_size;
    return average >= smallest_chunk_average && average <= largest_chunk_average &&
           std::has_single_bit(average) && parameters == chunk_parameters_for_average(average);
}

content_chunker::content_chunker(chunk_parameters parameters) : parameters_(parameters) {
    const unsigned bits = static_cast<unsigned>(std::countr_zero(parameters.average_size));
    small_mask_ = top_bits(bits + 2);
    large_mask_ = top_bits(bits - 2);
}

void content_chunker::feed(const std::uint8_t* data, std::size_t size, std::vector<std::uint32_t>& lengths) {
    std::size_t at = 0;
    while (at < size) {
        const std::size_t left = size - at;
        if (length_ < parameters_.min_size) {
            // Bytes before the minimum cannot end a chunk, so they are not hashed at all.
            const std::size_t skip = std::min<std::size_t>(parameters_.min_size - length_, left);
            length_ += static_cast<std::uint32_t>(skip);
            at += skip;
            continue;
        }
        const bool before_average = length_ < parameters_.average_size;
        const std::uint32_t stop = before_average ? parameters_.average_size : parameters_.max_size;
        const std::size_t end = at + std::min<std::size_t>(stop - length_, left);
        const std::size_t next = roll(data, at, end, before_average ? small_mask_ : large_mask_, hash_);
        length_ += static_cast<std::uint32_t>(next - at);
        at = next;
        const bool cut = (next < end || (hash_ & (before_average ? small_mask_ : large_mask_)) == 0);
        if (cut || length_ == parameters_.max_size) {
            lengths.push_back(length_);
            length_ = 0;
            hash_ = 0;
        }
    }
}

void content_chunker::finish(std::vector<std::uint32_t>& lengths) {
    if (length_ > 0) lengths.push_back(length_);
    length_ = 0;
    hash_ = 0;
}

std::vector<std::uint32_t> cut_chunks(const std::uint8_t* data, std::size_t size,
                                      chunk_parameters parameters) {
    std::vector<std::uint32_t> lengths;
    content_chunker chunker(parameters);
    chunker.feed(data, size, lengths);
    chunker.finish(lengths);
    return lengths;
}
