/*
 * Checks that content is cut by its bytes alone: the same lengths come out whether the input
 * arrives whole, in reads of odd sizes or from a file on disk. Around that it checks the size
 * limits, the average, how far an edit spreads and the exact cuts of one fixed input. The inputs
 * come from seeded noise, so each failure can be repeated, and chunk_bytes serves as the reference
 * for chunk_file. Nothing is shared between tests except the constant parameters.
 */
#include "release/content_chunker.h"

#include "release/chunk_file.h"
#include "scratch.h"

#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <set>
#include <string>

namespace {

// The default for the helpers below. Small chunks give many cuts from a few megabytes, so the
// tests stay quick and still cross many boundaries.
const chunk_parameters small = chunk_parameters_for_average(smallest_chunk_average);

std::string noise(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xff);
    return bytes;
}

std::vector<std::uint32_t> cut(std::string_view bytes, chunk_parameters parameters = small) {
    return cut_chunks(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), parameters);
}

// The lengths when the bytes arrive in reads of the sizes given, in turn.
std::vector<std::uint32_t> cut_in_reads(std::string_view bytes, const std::vector<std::size_t>& reads) {
    content_chunker chunker(small);
    std::vector<std::uint32_t> lengths;
    std::size_t at = 0;
    for (std::size_t i = 0; at < bytes.size(); ++i) {
        // The sizes repeat in turn and the last read is clipped to what is left: with {7} and 10
        // bytes the reads are 7 and 3.
        const std::size_t size = std::min(reads[i % reads.size()], bytes.size() - at);
        chunker.feed(reinterpret_cast<const std::uint8_t*>(bytes.data() + at), size, lengths);
        at += size;
    }
    // The bytes after the last cut are still pending when the input ends. Only finish can turn
    // them into the final length, so it must follow the last feed.
    chunker.finish(lengths);
    return lengths;
}

TEST(ContentChunker, CutsTheSameWhateverTheReadsAre) {
    const std::string bytes = noise(3'000'000, 1);
    const std::vector<std::uint32_t> whole = cut(bytes);
    // Single bytes, sizes one off a power of two and reads larger than a chunk put read boundaries
    // at many places relative to the cuts, so state lost between two feeds would change some
    // length.
    const std::vector<std::vector<std::size_t>> reads = {
        {1}, {7}, {4096}, {16384}, {65536}, {1 << 20}, {1, 3, 4095, 16385, 100000, 5}, {4096 + 1, 65536 - 1}};
    for (const auto& pattern : reads)
        EXPECT_EQ(cut_in_reads(bytes, pattern), whole) << "first read " << pattern[0];
}

TEST(ContentChunker, KeepsTheMinimumAndMaximumAndCoversEveryByte) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"noise", noise(5'000'000, 2)},
        {"one repeated byte", std::string(1'000'000, 'a')},
        {"zeros", std::string(300'000, '\0')},
        {"a short repeating pattern",
         [] {
             std::string text;
             while (text.size() < 700'000) text += "torvale ";
             return text;
         }()},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint32_t> lengths = cut(c.bytes);
        ASSERT_FALSE(lengths.empty()) << c.what;
        EXPECT_EQ(std::accumulate(lengths.begin(), lengths.end(), std::uint64_t{0}), c.bytes.size())
            << c.what;
        // The last chunk is left out, since it holds whatever remains and may be shorter than the
        // minimum. Writing i + 1 < size also avoids subtracting from an unsigned size.
        for (std::size_t i = 0; i + 1 < lengths.size(); ++i) {
            EXPECT_GE(lengths[i], small.min_size) << c.what << " chunk " << i;
            EXPECT_LE(lengths[i], small.max_size) << c.what << " chunk " << i;
        }
    }
}

TEST(ContentChunker, EmptyAndTinyInputs) {
    EXPECT_TRUE(cut("").empty());
    EXPECT_EQ(cut("x"), std::vector<std::uint32_t>{1});
    EXPECT_EQ(cut(std::string(small.min_size, 'q')), std::vector<std::uint32_t>{small.min_size});
    // A run of one byte never satisfies the masks: the maximum cuts it.
    const std::vector<std::uint32_t> lengths = cut(std::string(small.max_size * 3 + 10, 'a'));
    // Three cuts at the maximum use up max_size * 3 bytes and leave the 10 that were added, which
    // become the short last chunk.
    EXPECT_EQ(lengths, (std::vector<std::uint32_t>{small.max_size, small.max_size, small.max_size, 10}));
}

// Sizes gather near the average: far below it, an index is large; far above, an edit costs more.
TEST(ContentChunker, ChunksOfNoiseAverageNearTheAverageAsked) {
    for (const std::uint32_t average : {16u * 1024, 64u * 1024}) {
        const chunk_parameters parameters = chunk_parameters_for_average(average);
        const std::vector<std::uint32_t> lengths = cut(noise(16'000'000, 3), parameters);
        // The lengths cover the whole input, so the mean needs only their count. For an average of
        // 16384 it must lie between 13107.2 and 24576, which takes roughly 650 to 1220 chunks.
        const double mean = 16'000'000.0 / static_cast<double>(lengths.size());
        EXPECT_GT(mean, average * 0.8) << average;
        EXPECT_LT(mean, average * 1.5) << average;
    }
}

// An insertion changes the chunks around it only: the rest are found again.
TEST(ContentChunker, AnInsertionMovesOnlyTheCutsNearIt) {
    const std::string before = noise(4'000'000, 4);
    std::string after = before;
    // The insertion adds 21 bytes, so everything after it sits at a new offset. The erase at
    // 3,000,000 therefore removes what began at 2,999,979 in the old bytes, giving two separate
    // edits.
    after.insert(1'234'567, "twenty inserted bytes");
    after.erase(3'000'000, 100);
    const chunk_index old_index = chunk_bytes(before, small);
    const chunk_index new_index = chunk_bytes(after, small);
    std::set<std::array<std::uint8_t, 32>> old_digests;
    for (const chunk_entry& chunk : old_index.chunks) old_digests.insert(chunk.sha256);
    std::size_t found = 0;
    for (const chunk_entry& chunk : new_index.chunks) found += old_digests.count(chunk.sha256);
    // At most six chunks of the new index may be missing from the old one, for both edits
    // together. Cuts that depended on the offset would lose nearly all chunks after the insertion.
    EXPECT_GE(found + 6, new_index.chunks.size());
}

// The publishing tool and every launcher already installed must cut alike: these cut points of a
// fixed input are the format, and a change to the table or the masks shows here first.
TEST(ContentChunker, CutPointsAreTheFormats) {
    const std::vector<std::uint32_t> lengths = cut(noise(200'000, 5));
    // The min keeps the range inside the vector when fewer than six chunks come out, so the
    // comparison below fails normally.
    const std::vector<std::uint32_t> first(lengths.begin(),
                                           lengths.begin() + std::min<std::size_t>(6, lengths.size()));
    EXPECT_EQ(first, (std::vector<std::uint32_t>{19049, 20775, 17903, 5655, 20471, 16568}));
}

TEST(ChunkParameters, TheAverageGrowsWithTheFileToKeepTheIndexSmall) {
    // The expected averages hold the count near 4096 chunks: 64 MiB / 16 KiB = 4096, one byte more
    // moves to 32 KiB, and 2 GiB / 512 KiB is 4096 again. The 1 TiB case expects the largest
    // average.
    const struct {
        std::uint64_t file_size;
        std::uint32_t average;
    } cases[] = {
        {0, 16 * 1024},           {1 << 20, 16 * 1024},
        {64ull << 20, 16 * 1024}, {(64ull << 20) + 1, 32 * 1024},
        {2ull << 30, 512 * 1024}, {1ull << 40, largest_chunk_average},
    };
    for (const auto& c : cases) {
        const chunk_parameters parameters = chunk_parameters_for_size(c.file_size);
        EXPECT_EQ(parameters.average_size, c.average) << c.file_size;
        EXPECT_TRUE(chunk_parameters_known(parameters));
    }
    // Here only a changed maximum makes the set unknown. The next two show that
    // chunk_parameters_for_average does not vouch for its argument: it builds sets for 8 KiB and
    // 24 KiB that chunk_parameters_known refuses.
    EXPECT_FALSE(chunk_parameters_known({4096, 16384, 65535}));
    EXPECT_FALSE(chunk_parameters_known(chunk_parameters_for_average(8192)));
    EXPECT_FALSE(chunk_parameters_known(chunk_parameters_for_average(24 * 1024)));
}

TEST(ChunkFile, AFileCutAsItsBytes) {
    const std::string bytes = noise(2'500'000, 6);
    const std::filesystem::path path = scratch::folder("chunk_file") / "game.pak";
    scratch::write(path, bytes);
    chunk_index index;
    ASSERT_TRUE(chunk_file(path, small, index));
    const chunk_index expected = chunk_bytes(bytes, small);
    EXPECT_EQ(index.file_size, bytes.size());
    // Stops the test when the counts differ, since the loop indexes both lists by the first one's
    // size.
    ASSERT_EQ(index.chunks.size(), expected.chunks.size());
    for (std::size_t i = 0; i < index.chunks.size(); ++i) {
        EXPECT_EQ(index.chunks[i].length, expected.chunks[i].length);
        EXPECT_EQ(index.chunks[i].sha256, expected.chunks[i].sha256);
    }
    EXPECT_FALSE(chunk_file(path.parent_path() / "missing", small, index));
}

}  // namespace
