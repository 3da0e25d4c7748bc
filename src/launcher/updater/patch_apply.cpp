/*
 * Rebuilds a file from a local reference copy and a zstd patch. apply_patch judges the frame's
 * header first, so a hopeless patch costs neither a mapping nor a target file; then it maps the
 * reference, creates the target and hands both to rebuild. There the decoder is set up and decode
 * streams the patch through it, hashing each piece as it is written, so the result is proven
 * without being read back. Each refusal notes its reason and returns false, and a target that was
 * begun is removed once its handle is closed.
 */
#include "launcher/updater/patch_apply.h"

#include "common/failure.h"
#include "common/files.h"
#include "common/large_memory.h"
#include "common/mapped_file.h"
#include "common/sha256.h"

#include <zstd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

struct decoder_freer {
    void operator()(ZSTD_DCtx* decoder) const noexcept { ZSTD_freeDCtx(decoder); }
};
using unique_decoder = std::unique_ptr<ZSTD_DCtx, decoder_freer>;

// The decoder's window is as large as the file it rebuilds.
constexpr ZSTD_customMem decoder_memory{
    [](void*, std::size_t size) { return allocate_large(size); },
    [](void*, void* block) { free_large(block); },
    nullptr,
};

// Rounds up to whole MiB: 1 byte reads "1 MiB" and 134217729 bytes, one more than 128 MiB, read
// "129 MiB".
std::string mib(std::uint64_t bytes) {
    return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB";
}

// Streams the patch through the decoder into `out`, hashing what comes out. True when the patch
// was exactly one whole frame that made no more than `most_bytes`: a patch of a few kilobytes can
// decode to gigabytes, and nothing else bounds what it writes.
bool decode(ZSTD_DCtx* decoder, std::FILE* in, std::FILE* out, sha256_hasher& hasher,
            std::uint64_t most_bytes) {
    std::vector<char> input(ZSTD_DStreamInSize());
    std::vector<char> output(ZSTD_DStreamOutSize());
    // Starting at 1 makes an empty patch fail: the first read ends the loop, and the check after
    // it still finds the frame unfinished.
    std::size_t left = 1;  // what the frame still wants; 0 once it is whole
    std::uint64_t made = 0;
    for (;;) {
        const std::size_t got = std::fread(input.data(), 1, input.size(), in);
        if (got == 0) break;
        // Catches a frame that ended exactly where the last read did; without this the decoder
        // would take the further bytes as the start of another frame.
        if (left == 0) {
            note_failure("the patch goes on after its frame");
            return false;
        }
        ZSTD_inBuffer from{input.data(), got, 0};
        while (from.pos < from.size) {
            ZSTD_outBuffer to{output.data(), output.size(), 0};
            left = ZSTD_decompressStream(decoder, &to, &from);
            if (ZSTD_isError(left)) {
                note_failure(std::string("the patch cannot be decoded: ") + ZSTD_getErrorName(left));
                return false;
            }
            // Counted before the piece is hashed or written, so the piece that crosses the limit
            // is dropped whole: with a limit of 100 and 60 bytes written, a piece of 50 makes 110
            // and never reaches the file.
            made += to.pos;
            if (made > most_bytes) {
                note_failure("the patch makes more than the listed size");
                return false;
            }
            hasher.update(output.data(), to.pos);
            if (std::fwrite(output.data(), 1, to.pos, out) != to.pos) {
                note_failure("the rebuilt file could not be written");
                return false;
            }
            // The frame closed in the middle of this buffer, so what remains is a second frame or
            // stray bytes.
            if (left == 0 && from.pos < from.size) {
                note_failure("the patch goes on after its frame");
                return false;
            }
        }
    }
    // A read of 0 bytes means either the end of the patch or a read error, and both count as a
    // patch that stopped too early.
    if (std::ferror(in) || left != 0) {
        note_failure("the patch ends before its frame does");
        return false;
    }
    return true;
}

// The window limit and the reference must be set before the first decoding call. The digest is
// compared before the flush, so a wrong result is not forced to disk first.
bool rebuild(const mapped_file& reference, const std::filesystem::path& patch, std::FILE* out,
             std::string_view expected_sha256, std::uint64_t listed_size) {
    const unique_file in(open_file(patch, "rb"));
    const unique_decoder decoder(ZSTD_createDCtx_advanced(decoder_memory));
    if (!in || !decoder) {
        note_failure("the patch could not be opened");
        return false;
    }
    // Without this zstd's streaming decoder keeps its own default limit and refuses larger windows
    // that apply_patch has already let through.
    ZSTD_DCtx_setParameter(decoder.get(), ZSTD_d_windowLogMax, most_patch_window_log);
    // The decoder borrows these bytes instead of copying them, so the mapping must stay open until
    // decoding ends. The prefix serves one frame only, which fits decode's rule of exactly one.
    if (ZSTD_isError(ZSTD_DCtx_refPrefix(decoder.get(), reference.data(), reference.size()))) {
        note_failure("the decoder did not take the reference");
        return false;
    }
    sha256_hasher hasher;
    if (!decode(decoder.get(), in.get(), out, hasher, listed_size)) return false;
    if (finish_hex(hasher) != expected_sha256) {
        note_failure("digest mismatch");
        return false;
    }
    // fwrite may have left bytes in the stream's buffer, so a full disk can show itself only here.
    if (!flush_to_disk(out)) {
        note_failure("the rebuilt file could not be written");
        return false;
    }
    return true;
}

}  // namespace

namespace {

// The header of the patch's frame; nullopt when the bytes are not the start of a zstd frame.
std::optional<ZSTD_frameHeader> frame_header(const std::filesystem::path& patch) {
    char head[ZSTD_FRAMEHEADERSIZE_MAX];
    const unique_file in(open_file(patch, "rb"));
    if (!in) return std::nullopt;
    const std::size_t got = std::fread(head, 1, sizeof head, in.get());
    ZSTD_frameHeader header{};
    // A nonzero answer covers both an error and a header that needs more bytes than the patch has.
    // Skippable frames are turned away as well, since they carry no file content.
    if (ZSTD_getFrameHeader(&header, head, got) != 0 || header.frameType != ZSTD_frame) return std::nullopt;
    return header;
}

}  // namespace

std::uint64_t patch_window(const std::filesystem::path& patch) {
    const std::optional<ZSTD_frameHeader> header = frame_header(patch);
    return header ? header->windowSize : 0;
}

bool apply_patch(const std::filesystem::path& reference, const std::filesystem::path& patch,
                 const std::filesystem::path& target, std::string_view expected_sha256,
                 std::uint64_t listed_size) {
    const std::optional<ZSTD_frameHeader> header = frame_header(patch);
    // A window of 0 is what patch_window answers for no frame, so a header that gives 0 is refused
    // in the same way.
    if (!header || header->windowSize == 0) {
        note_failure("the patch is not a zstd frame");
        return false;
    }
    // A frame that says what it makes is refused before a byte of it is decoded when that is not
    // the file the manifest lists.
    if (header->frameContentSize != ZSTD_CONTENTSIZE_UNKNOWN && header->frameContentSize != listed_size) {
        note_failure("the patch makes " + std::to_string(header->frameContentSize) + " bytes, not the " +
                     std::to_string(listed_size) + " listed");
        return false;
    }
    const std::uint64_t window = header->windowSize;
    // Checked before any decoder exists, because the window decides how much memory decoding
    // needs.
    if (window > most_patch_window) {
        note_failure("the patch asks for a window of " + mib(window) + ", above the " +
                     mib(most_patch_window) + " the launcher allows");
        return false;
    }
    // Declared outside the block below, so the mapping outlives the decoder that reads from it.
    mapped_file mapped;
    if (!mapped.open(reference)) {
        note_failure("the file to patch could not be read");
        return false;
    }
    bool made = false;
    {
        // The block closes the target before remove_file runs, since Windows may refuse to delete
        // a file that is still open.
        const unique_file out(create_fresh_file(target));
        if (!out) {
            note_failure("the rebuilt file could not be created");
            return false;
        }
        made = rebuild(mapped, patch, out.get(), expected_sha256, listed_size);
    }
    if (!made) remove_file(target);
    return made;
}
