/*
 * Picks up a partly downloaded temporary file, either by proving its leading chunks against an
 * index or by hashing what it holds and requesting the rest. fetch_whole feeds kept and new bytes
 * to one hasher in file order, so the final digest covers the whole file. finish_whole then
 * decides whether the temporary stays or is removed.
 */
#include "launcher/updater/resume.h"

#include "common/failure.h"
#include "common/files.h"
#include "common/log.h"
#include "common/sha256_alongside.h"
#include "launcher/updater/ranged_fetch.h"

#include <algorithm>
#include <memory>

namespace {

// hash_span reads up to this much at once, so the buffer its caller passes must be at least this
// large.
constexpr std::size_t read_size = 1 << 20;

// Feeds the next `length` bytes of `file` to both hashers; false when the file ends first.
bool hash_span(std::FILE* file, std::uint64_t length, char* buffer, sha256_hasher& chunk,
               sha256_hasher& whole) {
    while (length > 0) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(length, read_size));
        if (std::fread(buffer, 1, piece, file) != piece) return false;
        chunk.update(buffer, piece);
        whole.update(buffer, piece);
        length -= piece;
    }
    return true;
}

// Feeds the file's first `length` bytes to `hasher`.
bool hash_start(std::FILE* file, std::uint64_t length, sha256_alongside& hasher) {
    const auto buffer = std::make_unique<char[]>(read_size);
    while (length > 0) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(length, read_size));
        if (std::fread(buffer.get(), 1, piece, file) != piece) return false;
        hasher.update(buffer.get(), piece);
        length -= piece;
    }
    return true;
}

// A download that broke off keeps what arrived for the next attempt; anything else that is not the
// proven file is removed.
road_end finish_whole(unique_file file, const std::filesystem::path& temporary, road_end fetched,
                      sha256_alongside& hasher, const std::string& wanted) {
    std::uint64_t held = 0;
    // With nothing held or a failed flush, the temporary is removed below instead of being kept.
    if (fetched == road_end::try_again && flush_to_disk(file.get()) && file_length(file.get(), held) &&
        held > 0)
        return road_end::try_again;
    bool ok = fetched == road_end::done;
    if (ok && hasher.finish_hex() != wanted) {
        note_failure("digest mismatch");
        ok = false;
    }
    // The digest covers the bytes handed to fwrite, not what reached the disk, so success needs
    // the flush as well.
    if (ok && !flush_to_disk(file.get())) {
        note_failure("could not be written to disk (error " + std::to_string(last_file_error()) + ")");
        ok = false;
    }
    // fclose stands first so that the file is closed even when `ok` is already false, and before
    // the removal below.
    ok = std::fclose(file.release()) == 0 && ok;
    if (ok) return road_end::done;
    remove_file(temporary);
    return failed_road();
}

}  // namespace

proven_prefix prove_prefix(const std::filesystem::path& temporary, const chunk_index& index) {
    proven_prefix proven;
    const unique_file file(open_existing_file(temporary));
    if (!file) return proven;
    const auto buffer = std::make_unique<char[]>(read_size);
    sha256_hasher whole;
    for (const chunk_entry& entry : index.chunks) {
        sha256_hasher chunk;
        if (!hash_span(file.get(), entry.length, buffer.get(), chunk, whole) ||
            chunk.finish() != entry.sha256)
            break;
        ++proven.chunks;
        proven.bytes += entry.length;
        // Copied only after a match, because `whole` has already taken in the bytes of a chunk
        // that then fails. If the third chunk is wrong, this stays at the state after two.
        proven.digest = whole;
    }
    return proven;
}

std::uint64_t resumable_length(const file_entry& file, const std::filesystem::path& temporary) {
    const unique_file existing(open_existing_file(temporary));
    std::uint64_t length = 0;
    // A full-length file is not resumed either, as no byte would be left to request: with 1000
    // listed, 999 held gives 999, but 1000 held gives 0.
    if (!existing || !file.size_listed || !file_length(existing.get(), length) || length >= file.size)
        return 0;
    return length;
}

road_end fetch_whole(const std::string& url, const file_entry& file, const std::filesystem::path& temporary,
                     bool may_resume) {
    sha256_alongside hasher;
    const std::uint64_t from = may_resume ? resumable_length(file, temporary) : 0;
    unique_file out(from > 0 ? open_existing_file(temporary) : create_fresh_file(temporary));
    // Hashing already leaves the position at `from`, but a C stream needs a repositioning between
    // a read and a write.
    if (!out || (from > 0 && (!hash_start(out.get(), from, hasher) || !seek_to(out.get(), from)))) {
        clear_failure();
        note_failure("could not be created (error " + std::to_string(last_file_error()) + ")");
        return road_end::give_up;
    }
    if (from > 0) log_line("update: " + file.name + " goes on from byte " + std::to_string(from));
    std::FILE* const sink = out.get();
    // The cap is what remains: of 1000 bytes with 400 kept, at most 600 are accepted.
    const road_end fetched = fetch_span(
        url, from, unknown_size, file.size - from, [&hasher, sink](const char* data, std::size_t size) {
            hasher.update(data, size);
            if (std::fwrite(data, 1, size, sink) == size) return true;
            note_failure("could not be written (error " + std::to_string(last_file_error()) + ")");
            return false;
        });
    const road_end end = finish_whole(std::move(out), temporary, fetched, hasher, file.sha256);
    // The second call starts with `from` at 0 and so ends here, which limits the recursion to one
    // level.
    if (end != road_end::give_up || from == 0) return end;
    // The bytes kept from before were not this file's, or the site will not go on from them: one
    // whole download, never another resume.
    log_line("update: " + file.name + " could not go on from the bytes kept (" + last_failure() +
             "); fetching it whole");
    return fetch_whole(url, file, temporary, false);
}
