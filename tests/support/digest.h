#pragma once
// The SHA-256 digest of bytes in a test, as lowercase hex: the form manifests and the updater use.

#include "common/sha256.h"

#include <string>
#include <string_view>

inline std::string sha256_of(std::string_view bytes) {
    sha256_hasher hasher;
    hasher.update(bytes.data(), bytes.size());
    return finish_hex(hasher);
}
