/*
 * Checks the hasher and its block functions against published vectors, digests from another
 * implementation, and one another. Most tests loop over the list of implementations this processor
 * can run and pass the block function to the hasher, so a failure message can say which one went
 * wrong. Others use a hasher built without a block function and look at its finished state and the
 * form of its text.
 */
#include "common/sha256.h"

#include "common/sha256_blocks.h"
#include "sha256_test_data.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <string_view>

namespace {

struct implementation {
    const char* name;
    sha256_block_function blocks;
};

// Both block implementations are checked whichever one this processor would pick.
std::vector<implementation> implementations() {
    std::vector<implementation> list{{"portable", sha256_blocks_portable}};
    // Listed only where the processor has the instructions, since executing them elsewhere would
    // crash the test program.
    if (sha_extensions_available()) list.push_back({"sha-ni", sha256_blocks_sha_ni});
    return list;
}

// Takes the block function explicitly, so the result does not depend on which one a default hasher
// would use.
std::string digest_of(sha256_block_function blocks, const void* data, std::size_t size) {
    sha256_hasher hasher(blocks);
    hasher.update(data, size);
    return finish_hex(hasher);
}

TEST(Sha256, StandardVectors) {
    struct vector_case {
        std::string message;
        std::string_view digest;
    };
    // The 56-byte message has no room left in its block for the padding byte and 8-byte length (56
    // + 1 + 8 = 65), so it needs a second one. The million bytes fill exactly 15625 blocks,
    // leaving the padding a block of its own.
    const vector_case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmno"
         "pqrst"
         "nopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& impl : implementations()) {
        for (const auto& c : cases) {
            EXPECT_EQ(digest_of(impl.blocks, c.message.data(), c.message.size()), c.digest)
                << impl.name << " on " << c.message.size() << " bytes";
        }
    }
    // Built without a block function, so this covers the path ordinary callers take; cases[1] is
    // "abc".
    sha256_hasher fastest;
    fastest.update("abc", 3);
    EXPECT_EQ(finish_hex(fastest), cases[1].digest);
}

TEST(Sha256, PrefixesOfAStreamMatchAnotherImplementation) {
    const std::vector<std::uint8_t> stream = test_stream(test_stream_size);
    for (const auto& impl : implementations()) {
        for (const auto& expected : test_stream_digests) {
            EXPECT_EQ(digest_of(impl.blocks, stream.data(), expected.length), expected.digest)
                << impl.name << " on " << expected.length << " bytes";
        }
    }
}

TEST(Sha256, PiecesOfAnySizeGiveTheSameDigest) {
    const std::vector<std::uint8_t> stream = test_stream(test_stream_size);
    // A fixed seed gives the same pieces on every run, so a failure can be repeated.
    std::mt19937 random(20261213);
    for (const auto& impl : implementations()) {
        for (const auto& expected : test_stream_digests) {
            // Leaves out the two longest prefixes, 1048593 and 3145733 bytes, which would take a
            // great many small updates.
            if (expected.length > 70'000) continue;
            sha256_hasher hasher(impl.blocks);
            std::size_t fed = 0;
            while (fed < expected.length) {
                // Mostly small pieces so that every fill level of the pending block is met.
                const std::size_t limit = random() % 8 == 0 ? 300 : 70;
                // The remainder can be 0, so empty updates are covered too; they must change
                // nothing. The minimum keeps the last piece inside the prefix.
                const std::size_t piece = std::min<std::size_t>(random() % limit, expected.length - fed);
                hasher.update(stream.data() + fed, piece);
                fed += piece;
            }
            EXPECT_EQ(finish_hex(hasher), expected.digest)
                << impl.name << " on " << expected.length << " bytes";
        }
    }
}

TEST(Sha256, ShaExtensionsAgreeWithThePortableCode) {
    if (!sha_extensions_available()) GTEST_SKIP() << "this processor has no SHA extensions";
    EXPECT_EQ(fastest_sha256_blocks(), &sha256_blocks_sha_ni);
    const std::vector<std::uint8_t> stream = test_stream(64 * 300);
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::uint32_t portable[8], extensions[8];
        // Both start from the same random state instead of the standard initial one, so the
        // functions are compared on arbitrary chaining values.
        for (int i = 0; i < 8; ++i) portable[i] = extensions[i] = static_cast<std::uint32_t>(random());
        // At most 199 + 99 = 298 blocks are reached, within the 300 generated. A count of 0 also
        // occurs, and then both states must stay as they were.
        const std::size_t first = random() % 200, count = random() % 100;
        sha256_blocks_portable(portable, stream.data() + 64 * first, count);
        sha256_blocks_sha_ni(extensions, stream.data() + 64 * first, count);
        ASSERT_TRUE(std::equal(portable, portable + 8, extensions)) << first << " " << count;
    }
}

// Data given after finishing is dropped, and a second finish gives 64 zeros: neither the digest of
// "abc" again nor that of "abcabc", so reuse by mistake shows.
TEST(Sha256, AFinishedHasherTakesNoMoreData) {
    sha256_hasher hasher;
    hasher.update("abc", 3);
    EXPECT_EQ(finish_hex(hasher), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    hasher.update("abc", 3);
    EXPECT_EQ(finish_hex(hasher), std::string(64, '0'));
}

TEST(Sha256, DigestTextIsLowerCaseHex) {
    const std::vector<std::uint8_t> stream = test_stream(1000);
    // Two hundred different digests make it likely that bytes below 0x10 turn up, whose leading
    // zero must be kept for the text to stay 64 long.
    for (std::size_t length = 0; length < 200; ++length) {
        sha256_hasher hasher;
        hasher.update(stream.data(), length);
        const std::string text = finish_hex(hasher);
        ASSERT_EQ(text.size(), 64u);
        EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos) << text;
    }
}

}  // namespace
