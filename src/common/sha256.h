#pragma once
// SHA-256 (FIPS 180-4) and the digest text every file of the launcher is identified by:
// 64 lower-case hexadecimal characters, compared byte for byte; "" stands for "no digest".

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Compresses `count` 64-byte blocks into the eight state words.
using sha256_block_function = void (*)(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count);

class sha256_hasher {
public:
    // Uses the fastest block implementation this processor runs.
    sha256_hasher();
    // Uses the given one (tests compare the implementations).
    explicit sha256_hasher(sha256_block_function blocks);
    // Feeds bytes. Ignored once the hasher has been finished.
    void update(const void* data, std::size_t size);
    // The digest of everything fed so far. A hasher finishes once: a second call gives 32 zero
    // bytes, like a finished platform hash object, so misuse shows up as a digest that never matches.
    std::array<std::uint8_t, 32> finish();

private:
    sha256_block_function blocks_;
    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> pending_{};
    std::size_t pending_size_ = 0;
    std::uint64_t total_size_ = 0;
    bool finished_ = false;
};

// The 64-character lower-case digest text of the hasher's data; finishes the hasher.
std::string finish_hex(sha256_hasher& hasher);

// The digest text of bytes held in memory.
std::string sha256_hex(std::string_view bytes);
