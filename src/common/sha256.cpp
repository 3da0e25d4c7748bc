/*
 * Computes SHA-256 over data fed in pieces of any size. update passes full 64-byte blocks to the
 * chosen block function and keeps the rest in pending_, which holds fewer than 64 bytes between
 * calls. finish feeds the padding through the same update, then writes out the state; the hex
 * helpers build on it.
 */
#include "common/sha256.h"

#include "common/sha256_blocks.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::array<std::uint32_t, 8> initial_state = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

}  // namespace

sha256_hasher::sha256_hasher() : sha256_hasher(fastest_sha256_blocks()) {}

sha256_hasher::sha256_hasher(sha256_block_function blocks) : blocks_(blocks), state_(initial_state) {}

void sha256_hasher::update(const void* data, std::size_t size) {
    if (finished_ || size == 0) return;
    auto bytes = static_cast<const std::uint8_t*>(data);
    total_size_ += size;
    if (pending_size_ > 0) {
        const std::size_t taken = std::min(size, pending_.size() - pending_size_);
        std::memcpy(pending_.data() + pending_size_, bytes, taken);
        pending_size_ += taken;
        bytes += taken;
        size -= taken;
        // Still short of a block: the bytes wait for the next call.
        if (pending_size_ < pending_.size()) return;
        blocks_(state_.data(), pending_.data(), 1);
        pending_size_ = 0;
    }
    // Whole blocks go straight from the caller's memory.
    const std::size_t whole = size / 64;
    if (whole > 0) blocks_(state_.data(), bytes, whole);
    bytes += whole * 64;
    size -= whole * 64;
    if (size > 0) std::memcpy(pending_.data(), bytes, size);
    pending_size_ = size;
}

std::array<std::uint8_t, 32> sha256_hasher::finish() {
    std::array<std::uint8_t, 32> digest{};
    if (finished_) return digest;
    // Padding: a one bit, zeros up to 56 bytes into the last block, the message length in bits.
    const std::uint64_t bit_length = total_size_ * 8;
    std::array<std::uint8_t, 72> tail{};
    tail[0] = 0x80;
    // With 3 bytes pending, 52 zeros make 3 + 1 + 52 + 8 = 64. With 60 there is no room for the
    // length, so 59 zeros fill up to 128. The longest tail, 72 bytes, comes at 56 pending.
    const std::size_t zeros = (pending_size_ < 56 ? 56 : 120) - pending_size_ - 1;
    for (int i = 0; i < 8; ++i) tail[1 + zeros + i] = static_cast<std::uint8_t>(bit_length >> (56 - 8 * i));
    update(tail.data(), 1 + zeros + 8);
    // Set after the padding, which update would otherwise ignore.
    finished_ = true;
    for (std::size_t i = 0; i < 8; ++i) {
        for (std::size_t j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * j));
    }
    return digest;
}

std::string finish_hex(sha256_hasher& hasher) {
    static constexpr char hex_digits[] = "0123456789abcdef";
    const std::array<std::uint8_t, 32> digest = hasher.finish();
    std::string text(64, '0');
    for (std::size_t i = 0; i < digest.size(); ++i) {
        text[2 * i] = hex_digits[digest[i] >> 4];
        text[2 * i + 1] = hex_digits[digest[i] & 0x0F];
    }
    return text;
}

std::string sha256_hex(std::string_view bytes) {
    sha256_hasher hasher;
    hasher.update(bytes.data(), bytes.size());
    return finish_hex(hasher);
}
