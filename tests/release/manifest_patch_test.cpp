// A manifest rebuilt from the kept one and a patch, as the launcher and lint apply it: every
// operation and the ways a patch can be wrong, each failing with its reason and nothing taken.
#include "release/manifest_patch.h"

#include "common/failure.h"

#include <zstd.h>

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Compresses a patch text into one zstd frame with a checksum. With window_log 0 it is done in a
// single call, which knows the size and can keep the window small; another value forces that
// window, for the case that must exceed the decoder's bound.
std::string frame(const std::string& text, int window_log = 0) {
    ZSTD_CCtx* encoder = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(encoder, ZSTD_c_checksumFlag, 1);
    // Compressed data can be larger than its input, so the buffer takes the library's upper bound
    // and some spare bytes. The streaming loop below is given no further room, so the whole frame
    // has to fit here.
    std::string out(ZSTD_compressBound(text.size()) + 64, '\0');
    std::size_t size = 0;
    if (window_log == 0) {
        size = ZSTD_compress2(encoder, out.data(), out.size(), text.data(), text.size());
    } else {
        // Streamed without a size, the frame asks for the whole window it was written with.
        ZSTD_CCtx_setParameter(encoder, ZSTD_c_windowLog, window_log);
        ZSTD_outBuffer to{out.data(), out.size(), 0};
        ZSTD_inBuffer from{text.data(), text.size(), 0};
        // The input goes in before the end is announced. If the first call already said
        // ZSTD_e_end, the encoder could take the size from it and shrink the window, and the case
        // would no longer test the bound.
        ZSTD_compressStream2(encoder, &to, &from, ZSTD_e_continue);
        ZSTD_inBuffer rest{nullptr, 0, 0};
        // The return value is the number of bytes still to be flushed, so 0 means that the frame
        // is complete.
        while (ZSTD_compressStream2(encoder, &to, &rest, ZSTD_e_end) != 0) {}
        size = to.pos;
    }
    ZSTD_freeCCtx(encoder);
    out.resize(size);
    return out;
}

// What one run left behind. After a failure, made may still hold the bytes that were handed out
// before the fault was found.
struct applied {
    bool ok;
    std::string made;
    std::string why;
};

// Runs one patch with both ends in memory. The old manifest is taken by value as a view, so the
// reader can shorten it as it goes without touching the caller's string, and returns 0 once it is
// used up. The failure record is cleared first so that why belongs to this run.
applied patched(std::string_view old_manifest, const std::string& patch, std::uint64_t most = 1 << 20) {
    applied result{false, "", ""};
    clear_failure();
    result.ok = apply_manifest_patch(
        [&old_manifest](char* into, std::size_t size) {
            // A piece at a time, as a file is read.
            const std::size_t part = std::min<std::size_t>({size, old_manifest.size(), 7});
            old_manifest.copy(into, part);
            old_manifest.remove_prefix(part);
            return part;
        },
        patch,
        [&result](const char* data, std::size_t size) {
            result.made.append(data, size);
            return true;
        },
        most);
    result.why = last_failure();
    return result;
}

// A std::string, so that the cases can append to it with +. They write the first operation
// straight after it.
const std::string head(manifest_patch_heading);

TEST(ManifestPatch, EveryOperationAndEveryWayAPatchIsWrong) {
    // 9 + 9 + 11 = 29 bytes, the number the cases count with. In the first case c 9 copies line
    // one, s 9 passes over line two, i 4 puts "new\n" and c 11 copies line three, which uses up
    // all 29.
    const std::string old_manifest = "line one\nline two\nline three\n";
    const std::string big(300'000, 'x');  // longer than one piece of the decoder's output
    struct patch_case {
        const char* what;
        std::string old_manifest;
        std::string patch;  // framed
        bool ok;
        std::string made_or_why;
    };
    // The counts sit right at the edges: c 30 and s 29 with s 1 go one byte too far, and c 28
    // stops one short. The broken operations each have a valid heading, so they fail at the
    // operation itself. Changing old_manifest means recounting these numbers.
    const std::vector<patch_case> cases = {
        {"copy, pass over, put", old_manifest, frame(head + "c 9\ns 9\ni 4\nnew\nc 11\nend\n"), true,
         "line one\nnew\nline three\n"},
        {"a new manifest from an empty one", "", frame(head + "i 3\nabcend\n"), true, "abc"},
        {"empty operations do nothing", old_manifest, frame(head + "i 0\nc 0\ns 0\nc 29\nend\n"), true,
         old_manifest},
        {"a put longer than the decoder's pieces", old_manifest,
         frame(head + "s 29\ni " + std::to_string(big.size()) + "\n" + big + "end\n"), true, big},
        {"a copy past the old manifest's end", old_manifest, frame(head + "c 30\nend\n"), false,
         "the manifest patch reads past the old manifest's end"},
        {"a pass over past the old manifest's end", old_manifest, frame(head + "s 29\ns 1\nend\n"), false,
         "the manifest patch reads past the old manifest's end"},
        {"an end before the old manifest's", old_manifest, frame(head + "c 28\nend\n"), false,
         "the manifest patch stops before the old manifest's end"},
        {"no end", old_manifest, frame(head + "c 29\n"), false,
         "the manifest patch ends before its last operation"},
        {"a put cut short", old_manifest, frame(head + "s 29\ni 10\nabc"), false,
         "the manifest patch ends before its last operation"},
        {"bytes after the end", old_manifest, frame(head + "c 29\nend\nc 1\n"), false,
         "the manifest patch goes on after its end"},
        {"another format", old_manifest, frame("torvale manifest patch 2\nc 29\nend\n"), false,
         "not a manifest patch of this launcher's format"},
        {"an unknown operation", old_manifest, frame(head + "x 29\nend\n"), false,
         "the manifest patch holds a broken operation"},
        {"a count that is no number", old_manifest, frame(head + "c 2a\nend\n"), false,
         "the manifest patch holds a broken operation"},
        {"a count past 64 bits", old_manifest, frame(head + "c 99999999999999999999\nend\n"), false,
         "the manifest patch holds a broken operation"},
        {"a line without its end", old_manifest, frame(head + "c " + std::string(40, '1')), false,
         "the manifest patch holds a broken operation"},
        {"not zstd at all", old_manifest, head + "c 29\nend\n", false,
         "the manifest patch cannot be decoded: Unknown frame descriptor"},
        {"no bytes", old_manifest, "", false, "the manifest patch ends before its frame does"},
        {"two frames", old_manifest, frame(head + "c 29\nend\n") + frame("more"), false,
         "the manifest patch goes on after its frame"},
        {"a window beyond the bound", old_manifest, frame(head + "c 29\nend\n", 27), false,
         "the manifest patch cannot be decoded: Frame requires too much memory for decoding"},
    };
    for (const patch_case& c : cases) {
        SCOPED_TRACE(c.what);
        const applied got = patched(c.old_manifest, c.patch);
        EXPECT_EQ(got.ok, c.ok) << got.why;
        // The last field has two meanings: the whole result when the patch should work, and the
        // exact failure text when it should not.
        EXPECT_EQ(c.ok ? got.made : got.why, c.made_or_why);
    }
}

TEST(ManifestPatch, ADamagedOrCutFrameAndAnOversizedResultAreRefused) {
    const std::string old_manifest(5'000, 'o');
    const std::string patch = frame(head + "c 5000\ni 6\nabcdefend\n");
    ASSERT_TRUE(patched(old_manifest, patch).ok);
    // Each cut is shorter than the frame, so something is missing at the end even when all
    // operations could already be decoded.
    for (std::size_t cut = 1; cut < patch.size(); cut += 3) {
        SCOPED_TRACE("cut to " + std::to_string(cut));
        EXPECT_FALSE(patched(old_manifest, patch.substr(0, cut)).ok);
    }
    std::size_t refused = 0;
    for (std::size_t at = 0; at < patch.size(); ++at) {
        SCOPED_TRACE("byte " + std::to_string(at) + " changed");
        std::string damaged = patch;
        // Flips a single bit, so the byte always differs from the original.
        damaged[at] ^= 0x20;
        const applied got = patched(old_manifest, damaged);
        // The frame's checksum catches a change the format would not: a damaged patch never makes
        // other bytes (a flag the frame does not need may change and make the same ones).
        EXPECT_TRUE(!got.ok || got.made == old_manifest + "abcdef") << got.made.size();
        refused += got.ok ? 0 : 1;
    }
    // Up to two positions may still be accepted, and the check above has made sure that those gave
    // the right bytes.
    EXPECT_GE(refused, patch.size() - 2);
    // The patch makes 5000 + 6 = 5006 bytes, one more than is allowed here.
    const applied big = patched(old_manifest, patch, 5'005);
    EXPECT_FALSE(big.ok);
    EXPECT_EQ(big.why, "the manifest patch makes more than a manifest may hold");
    // The limit has to hold for what reaches the writer too, not only for the verdict afterwards.
    EXPECT_LE(big.made.size(), 5'005u);
}

}  // namespace
