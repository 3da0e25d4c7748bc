#include "common/sha256_alongside.h"

#include "sha256_test_data.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// The digest of `length` bytes of `stream` handed over in pieces of random sizes: small ones,
// ones about the size of a network read, and ones longer than a whole buffer.
std::string alongside_digest(const std::vector<std::uint8_t>& stream, std::size_t length,
                             std::mt19937& random) {
    sha256_alongside hasher;
    std::size_t fed = 0;
    while (fed < length) {
        static constexpr std::size_t limits[] = {70, 16384, sha256_alongside::buffer_size + 4099};
        const std::size_t piece = std::min<std::size_t>(random() % limits[random() % 3] + 1, length - fed);
        hasher.update(stream.data() + fed, piece);
        fed += piece;
    }
    return hasher.finish_hex();
}

std::string direct_digest(const std::vector<std::uint8_t>& stream, std::size_t length) {
    sha256_hasher hasher;
    hasher.update(stream.data(), length);
    return finish_hex(hasher);
}

// Lengths on either side of one buffer and of the whole ring, and a stream that goes round it more
// than once, besides the standard prefixes: the bytes reach the digest once each, in order.
TEST(Sha256Alongside, GivesTheDigestOfTheBytesInOrderWhateverThePieces) {
    const std::vector<std::uint8_t> stream = test_stream(test_stream_size);
    std::mt19937 random(20261214);
    for (const auto& expected : test_stream_digests)
        EXPECT_EQ(alongside_digest(stream, expected.length, random), expected.digest) << expected.length;

    constexpr std::size_t buffer = sha256_alongside::buffer_size;
    constexpr std::size_t ring = buffer * sha256_alongside::buffer_count;
    for (const std::size_t length :
         {buffer - 1, buffer, buffer + 1, ring - 1, ring, ring + 1, ring + buffer}) {
        ASSERT_LE(length, stream.size());
        EXPECT_EQ(alongside_digest(stream, length, random), direct_digest(stream, length)) << length;
    }
}

}  // namespace
