#pragma once
// The SHA-256 block implementations behind sha256_hasher.

#include <cstddef>
#include <cstdint>

#include "common/sha256.h"

// Plain C++, for any processor.
void sha256_blocks_portable(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count);

// The x86 SHA extensions; only to be called when sha_extensions_available() says so.
void sha256_blocks_sha_ni(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count);

// Whether this processor has the SHA extensions (and the SSSE3/SSE4.1 they are used with).
bool sha_extensions_available();

// The fastest of the above for this processor, decided once.
sha256_block_function fastest_sha256_blocks();
