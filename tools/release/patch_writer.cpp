/*
 * Makes and decodes zstd patches that use a file's old bytes as a reference prefix. make_patch
 * reads both files, sizes the window so the old bytes stay in reach to the end, and compresses;
 * decode_patch reverses it with the same prefix and insists on the expected length. Both answer ""
 * on failure, but only make_patch notes a reason.
 */
#include "release/patch_writer.h"

#include "common/failure.h"
#include "common/files.h"
#include "release/patch_window.h"

#include <zstd.h>

#include <bit>
#include <memory>

namespace {

// A high level: a patch is written once and fetched by every player of the release before.
constexpr int patch_level = 19;

struct encoder_freer {
    void operator()(ZSTD_CCtx* encoder) const noexcept { ZSTD_freeCCtx(encoder); }
};
struct decoder_freer {
    void operator()(ZSTD_DCtx* decoder) const noexcept { ZSTD_freeDCtx(decoder); }
};

}  // namespace

unsigned patch_window_log(std::uint64_t old_size, std::uint64_t new_size) {
    // Files of 3,000,000 bytes each reach 6,000,000 and give 23, as 2^23 is 8,388,608. Taking one
    // off keeps an exact power at its own exponent, and the floor of 1 keeps two empty files from
    // wrapping below zero.
    const std::uint64_t reach = std::max<std::uint64_t>(old_size + new_size, 1);
    return std::max<unsigned>(ZSTD_WINDOWLOG_MIN, static_cast<unsigned>(std::bit_width(reach - 1)));
}

std::string make_patch(const std::filesystem::path& old_file, const std::filesystem::path& new_file,
                       unsigned most_window_log) {
    std::string old_bytes, new_bytes;
    if (!read_whole_file(old_file, old_bytes) || !read_whole_file(new_file, new_bytes)) {
        note_failure("cannot read " + (old_bytes.empty() ? old_file : new_file).string());
        return "";
    }
    const unsigned window_log = patch_window_log(old_bytes.size(), new_bytes.size());
    if (window_log > most_window_log) {
        note_failure("a patch would need a window of 2^" + std::to_string(window_log) + " bytes");
        return "";
    }
    const std::unique_ptr<ZSTD_CCtx, encoder_freer> encoder(ZSTD_createCCtx());
    ZSTD_CCtx_setParameter(encoder.get(), ZSTD_c_compressionLevel, patch_level);
    ZSTD_CCtx_setParameter(encoder.get(), ZSTD_c_windowLog, static_cast<int>(window_log));
    ZSTD_CCtx_setParameter(encoder.get(), ZSTD_c_enableLongDistanceMatching, 1);
    // zstd refers to the prefix without copying it and for the next frame only, so old_bytes must
    // stay unchanged until ZSTD_compress2 returns.
    ZSTD_CCtx_refPrefix(encoder.get(), old_bytes.data(), old_bytes.size());
    // The worst-case size, so the output cannot run out of room; it is cut to the real size below.
    std::string patch(ZSTD_compressBound(new_bytes.size()), '\0');
    const std::size_t size =
        ZSTD_compress2(encoder.get(), patch.data(), patch.size(), new_bytes.data(), new_bytes.size());
    if (ZSTD_isError(size)) {
        note_failure(std::string("zstd: ") + ZSTD_getErrorName(size));
        return "";
    }
    patch.resize(size);
    return patch;
}

std::string decode_patch(const std::string& old_bytes, const std::string& patch, std::uint64_t new_size) {
    const std::unique_ptr<ZSTD_DCtx, decoder_freer> decoder(ZSTD_createDCtx());
    // The launcher's limit: a patch it would refuse does not decode here either.
    ZSTD_DCtx_setParameter(decoder.get(), ZSTD_d_windowLogMax, most_patch_window_log);
    ZSTD_DCtx_refPrefix(decoder.get(), old_bytes.data(), old_bytes.size());
    // One byte more than wanted: a patch that makes a longer file shows as one.
    std::string out(new_size + 1, '\0');
    const std::size_t size =
        ZSTD_decompressDCtx(decoder.get(), out.data(), out.size(), patch.data(), patch.size());
    // Output beyond the spare byte is a zstd error; one byte too many, or too few, fails the size
    // comparison.
    if (ZSTD_isError(size) || size != new_size) return "";
    out.resize(size);
    return out;
}
