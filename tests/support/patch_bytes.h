#pragma once
// Bytes for the patch tests: noise of a seed, and a patch as the publishing tool writes one (the
// new file compressed by zstd with the old one as its prefix).

#include <zstd.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>

namespace patch_bytes {

inline std::string noise(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xff);
    return bytes;
}

// `names_size`: whether the frame's header says how many bytes it makes (the tool's do).
inline std::string patch_of(const std::string& from, const std::string& to, int window_log,
                            bool names_size = true, int level = 19) {
    ZSTD_CCtx* encoder = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(encoder, ZSTD_c_compressionLevel, level);
    ZSTD_CCtx_setParameter(encoder, ZSTD_c_contentSizeFlag, names_size ? 1 : 0);
    ZSTD_CCtx_setParameter(encoder, ZSTD_c_enableLongDistanceMatching, 1);
    ZSTD_CCtx_setParameter(encoder, ZSTD_c_windowLog, window_log);
    ZSTD_CCtx_refPrefix(encoder, from.data(), from.size());
    std::string patch(ZSTD_compressBound(to.size()), '\0');
    const std::size_t size = ZSTD_compress2(encoder, patch.data(), patch.size(), to.data(), to.size());
    ZSTD_freeCCtx(encoder);
    if (ZSTD_isError(size)) throw std::runtime_error(ZSTD_getErrorName(size));
    patch.resize(size);
    return patch;
}

}  // namespace patch_bytes
