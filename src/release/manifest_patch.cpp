/*
 * Rebuilds a manifest by streaming a zstd frame into a small state machine that copies, skips or
 * inserts bytes. apply_manifest_patch decodes one buffer at a time and hands it to
 * patch_reader::take, which gathers operation lines, pulls old bytes from the source and pushes
 * new ones to the sink. Output starts before the patch is known to be whole, so only a true result
 * at the very end makes the written bytes usable. Each refusal notes its reason through fail.
 */
#include "release/manifest_patch.h"

#include "common/failure.h"

#include <zstd.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <vector>

namespace {

struct decoder_freer {
    void operator()(ZSTD_DCtx* decoder) const noexcept { ZSTD_freeDCtx(decoder); }
};
using unique_decoder = std::unique_ptr<ZSTD_DCtx, decoder_freer>;

// An operation's line is a letter, a blank and a number of at most 20 digits.
constexpr std::size_t longest_line = 32;

bool fail(const std::string& why) {
    note_failure(why);
    return false;
}

// Carries out the decoded operations as they arrive, whatever pieces the decoder cuts them into.
class patch_reader {
public:
    // Both functions are kept by reference and must outlive the reader. The block bounds the
    // memory a copy or skip takes, however large its count.
    patch_reader(const byte_source& old_manifest, const byte_sink& out, std::uint64_t most_bytes)
        : old_(old_manifest), out_(out), most_(most_bytes), block_(64 * 1024) {}

    // State lives in the members, so a piece may end in the middle of a line or an insert and the
    // next call goes on there. With "i 5\nhe" and then "llo", the first call leaves insert_left_
    // at 3 and the second brings it to 0.
    bool take(const char* data, std::size_t size) {
        while (size > 0) {
            // Tested for each remaining byte, so data behind "end\n" is refused in the same piece
            // as well as in a later one.
            if (state_ == state::done) return fail("the manifest patch goes on after its end");
            // Inserted bytes go straight to the sink and never through line_, so they may hold
            // line feeds or text that looks like an operation.
            if (state_ == state::inserting) {
                const std::size_t part =
                    static_cast<std::size_t>(std::min<std::uint64_t>(insert_left_, size));
                if (!emit(data, part)) return false;
                insert_left_ -= part;
                data += part;
                size -= part;
                if (insert_left_ == 0) state_ = state::operation;
                continue;
            }
            line_ += *data++;
            --size;
            if (state_ == state::heading) {
                // The heading is compared once its full length is there, without waiting for a
                // line feed, so foreign data is turned down after 25 bytes.
                if (line_.size() < manifest_patch_heading.size()) continue;
                if (line_ != manifest_patch_heading)
                    return fail("not a manifest patch of this launcher's format");
                line_.clear();
                state_ = state::operation;
                continue;
            }
            if (line_.back() != '\n') {
                // Keeps line_ from growing without end when no line feed comes. The longest valid
                // line, such as "c 18446744073709551615\n", has 23 characters.
                if (line_.size() >= longest_line) return fail("the manifest patch holds a broken operation");
                continue;
            }
            if (!operate()) return false;
            line_.clear();
        }
        return true;
    }

    bool finished() const { return state_ == state::done; }

private:
    enum class state {
        heading,
        operation,
        inserting,
        done
    };

    bool operate() {
        if (line_ == "end\n") {
            char extra = 0;
            // One more byte is asked for to prove that the old manifest was used up. A patch made
            // for a longer one would otherwise pass unnoticed.
            if (old_(&extra, 1) != 0) return fail("the manifest patch stops before the old manifest's end");
            state_ = state::done;
            return true;
        }
        std::uint64_t count = 0;
        const char* first = line_.data() + 2;
        const char* last = line_.data() + line_.size() - 1;
        const auto [end, error] = std::from_chars(first, last, count);
        if (line_.size() < 4 || line_[1] != ' ' || error != std::errc() || end != last)
            return fail("the manifest patch holds a broken operation");
        switch (line_[0]) {
        case 'c':
            return from_old(count, true);
        case 's':
            return from_old(count, false);
        case 'i':
            insert_left_ = count;
            // "i 0" has no bytes to wait for, so the next byte already begins another operation.
            if (count > 0) state_ = state::inserting;
            return true;
        default:
            return fail("the manifest patch holds a broken operation");
        }
    }

    // Skipping reads as copying does, because the source can only move forward. A count of 100000
    // takes at least two reads, of 65536 and 34464 bytes, and more when the source returns less
    // than asked.
    bool from_old(std::uint64_t count, bool keep) {
        while (count > 0) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(count, block_.size()));
            const std::size_t got = old_(block_.data(), want);
            if (got == 0) return fail("the manifest patch reads past the old manifest's end");
            if (keep && !emit(block_.data(), got)) return false;
            count -= got;
        }
        return true;
    }

    bool emit(const char* data, std::size_t size) {
        // Counted before the sink is called, so the sink never receives a byte beyond the limit.
        // Skipped bytes do not count.
        made_ += size;
        if (made_ > most_) return fail("the manifest patch makes more than a manifest may hold");
        return out_(data, size) || fail("the patched manifest could not be written");
    }

    const byte_source& old_;
    const byte_sink& out_;
    std::uint64_t most_;
    std::vector<char> block_;
    std::string line_;
    state state_ = state::heading;
    std::uint64_t insert_left_ = 0;
    std::uint64_t made_ = 0;
};

}  // namespace

std::string manifest_patch_path(std::string_view old_manifest_sha256) {
    return "manifest-patches/" + std::string(old_manifest_sha256);
}

bool apply_manifest_patch(const byte_source& old_manifest, std::string_view patch, const byte_sink& out,
                          std::uint64_t most_bytes) {
    const unique_decoder decoder(ZSTD_createDCtx());
    // Caps the window at 2^23 bytes (8 MiB); a frame that needs a larger one fails as a decoding
    // error.
    if (!decoder || ZSTD_isError(ZSTD_DCtx_setParameter(decoder.get(), ZSTD_d_windowLogMax,
                                                        manifest_patch_window_log_max)))
        return fail("no memory to decode the manifest patch");
    patch_reader reader(old_manifest, out, most_bytes);
    std::vector<char> output(ZSTD_DStreamOutSize());
    ZSTD_inBuffer from{patch.data(), patch.size(), 0};
    for (;;) {
        ZSTD_outBuffer to{output.data(), output.size(), 0};
        const std::size_t left = ZSTD_decompressStream(decoder.get(), &to, &from);
        if (ZSTD_isError(left))
            return fail(std::string("the manifest patch cannot be decoded: ") + ZSTD_getErrorName(left));
        if (to.pos > 0 && !reader.take(output.data(), to.pos)) return false;
        // Zero means the frame is fully decoded and flushed. This must come before the check
        // below, which would otherwise refuse a frame ending exactly with the input.
        if (left == 0) break;
        // With the input used up and room left in the output, the decoder has nothing more to
        // give. A full output buffer may still hide decoded bytes, so the loop then goes round
        // again.
        if (from.pos == from.size && to.pos < to.size)
            return fail("the manifest patch ends before its frame does");
    }
    if (from.pos != from.size) return fail("the manifest patch goes on after its frame");
    // A frame can be whole while its text stops between operations or inside an insert, so the
    // decoder's success is not enough.
    if (!reader.finished()) return fail("the manifest patch ends before its last operation");
    return true;
}

bool apply_manifest_patch_to_text(std::string_view old_manifest, std::string_view patch, std::string& made,
                                  std::uint64_t most_bytes) {
    // `old_manifest` must not be a view of `made`, whose contents go here. After a failure `made`
    // may hold part of a manifest.
    made.clear();
    return apply_manifest_patch(
        [&old_manifest](char* into, std::size_t size) {
            // The view is this function's own copy, and cutting off what was read makes it the
            // read position; once empty it yields 0, the end.
            const std::size_t part = std::min(size, old_manifest.size());
            old_manifest.copy(into, part);
            old_manifest.remove_prefix(part);
            return part;
        },
        patch,
        [&made](const char* data, std::size_t size) {
            made.append(data, size);
            return true;
        },
        most_bytes);
}
