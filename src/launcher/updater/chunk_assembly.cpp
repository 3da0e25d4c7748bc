#include "launcher/updater/chunk_assembly.h"

#include "common/failure.h"
#include "common/files.h"
#include "common/log.h"
#include "common/sha256.h"
#include "launcher/updater/ranged_fetch.h"

#include <algorithm>
#include <memory>

namespace {

constexpr std::size_t copy_size = 1 << 20;
// Neighbouring missing chunks go in one request up to this much: few requests for a long run of
// new chunks, and a request that breaks off costs little of what it brought.
constexpr std::uint64_t run_most = 4 << 20;

// The new file as it is written: every byte goes into the file's digest, and `proven` counts the
// bytes of the whole chunks checked so far.
struct new_file {
    std::FILE* out;
    const chunk_index& index;
    sha256_hasher whole;
    std::uint64_t proven = 0;
    std::size_t next = 0;  // the chunk to write next
    std::size_t kept = 0;
    std::size_t fetched = 0;
    std::uint64_t fetched_bytes = 0;
};

bool write_out(new_file& file, sha256_hasher& chunk, const char* data, std::size_t size) {
    chunk.update(data, size);
    file.whole.update(data, size);
    if (std::fwrite(data, 1, size, file.out) == size) return true;
    note_failure("could not be written (error " + std::to_string(last_file_error()) + ")");
    return false;
}

// Copies the next chunk from the local copy at `offset`, checking it as it is read: the copy may
// have changed since it was cut.
bool copy_chunk(new_file& file, std::FILE* source, std::uint64_t offset, char* buffer) {
    const chunk_entry& entry = file.index.chunks[file.next];
    if (source == nullptr || !seek_to(source, offset)) {
        note_failure("the local copy could not be read");
        return false;
    }
    sha256_hasher chunk;
    for (std::uint64_t left = entry.length; left > 0;) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, copy_size));
        if (std::fread(buffer, 1, piece, source) != piece) {
            note_failure("the local copy could not be read");
            return false;
        }
        if (!write_out(file, chunk, buffer, piece)) return false;
        left -= piece;
    }
    if (chunk.finish() != entry.sha256) {
        note_failure("the local copy changed while it was read");
        return false;
    }
    file.proven += entry.length;
    ++file.next;
    ++file.kept;
    return true;
}

// The chunks of one request, checked one by one as their bytes arrive.
class run_receiver {
public:
    run_receiver(new_file& file, std::size_t end) : file_(file), end_(end) {}

    bool take(const char* data, std::size_t size) {
        while (size > 0) {
            if (file_.next == end_) {
                note_failure("the range came longer than asked");
                return false;
            }
            const chunk_entry& entry = file_.index.chunks[file_.next];
            const std::size_t piece = std::min<std::size_t>(size, entry.length - in_chunk_);
            if (!write_out(file_, chunk_, data, piece)) return false;
            in_chunk_ += piece;
            data += piece;
            size -= piece;
            if (in_chunk_ < entry.length) continue;
            if (chunk_.finish() != entry.sha256) {
                note_failure("a fetched chunk does not match its index");
                return false;
            }
            file_.proven += entry.length;
            file_.fetched_bytes += entry.length;
            ++file_.fetched;
            ++file_.next;
            chunk_ = sha256_hasher();
            in_chunk_ = 0;
        }
        return true;
    }

    bool complete() const { return file_.next == end_; }

private:
    new_file& file_;
    std::size_t end_;
    sha256_hasher chunk_;
    std::uint32_t in_chunk_ = 0;
};

// Fetches the run of missing chunks that begins with the next one, neighbours joined while the
// request stays within run_most.
fetch_outcome fetch_missing(new_file& file, const chunk_plan& plan, const std::string& url) {
    std::size_t end = file.next;
    std::uint64_t length = 0;
    while (end < plan.local_at.size() && plan.local_at[end] == not_held &&
           (end == file.next || length + plan.index.chunks[end].length <= run_most)) {
        length += plan.index.chunks[end].length;
        ++end;
    }
    run_receiver receiver(file, end);
    const fetch_outcome outcome =
        fetch_run(url, file.proven, file.proven + length - 1, length,
                  [&receiver](const char* data, std::size_t size) { return receiver.take(data, size); });
    if (outcome != fetch_outcome::taken || receiver.complete()) return outcome;
    note_failure("the range came shorter than asked");
    return fetch_outcome::surprise;
}

// Opens `temporary` to go on after the proven chunks, or anew.
unique_file open_new_file(const std::filesystem::path& temporary, const proven_prefix& kept) {
    if (kept.chunks == 0) return unique_file(create_fresh_file(temporary));
    unique_file file(open_existing_file(temporary));
    if (file && (!cut_file(file.get(), kept.bytes) || !seek_to(file.get(), kept.bytes))) file.reset();
    return file;
}

// Every chunk after the proven ones, in index order.
fetch_outcome write_chunks(new_file& file, const chunk_plan& plan, const std::string& url,
                           const std::filesystem::path& local) {
    const unique_file source(open_file(local, "rb"));
    const auto buffer = std::make_unique<char[]>(copy_size);
    while (file.next < plan.index.chunks.size()) {
        if (plan.local_at[file.next] != not_held) {
            if (!copy_chunk(file, source.get(), plan.local_at[file.next], buffer.get()))
                return fetch_outcome::surprise;
            continue;
        }
        const fetch_outcome outcome = fetch_missing(file, plan, url);
        if (outcome != fetch_outcome::taken) return outcome;
    }
    return fetch_outcome::taken;
}

}  // namespace

std::string size_words(std::uint64_t bytes) {
    constexpr std::uint64_t kilo = 1024, mega = kilo * 1024, giga = mega * 1024;
    if (bytes < mega) return std::to_string((bytes + kilo - 1) / kilo) + " KB";
    const std::uint64_t unit = bytes < giga ? mega : giga;
    const std::uint64_t tenths = (bytes * 10 + unit / 2) / unit;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + (unit == mega ? " MB" : " GB");
}

assembly_end assemble_file(const std::string& url, const file_entry& file, const std::filesystem::path& local,
                           const std::filesystem::path& temporary, const chunk_plan& plan) {
    clear_failure();
    unique_file out = open_new_file(temporary, plan.kept);
    if (!out) {
        note_failure("could not be created (error " + std::to_string(last_file_error()) + ")");
        return assembly_end::surprise;
    }
    new_file made{out.get(),       plan.index,       plan.kept.digest,
                  plan.kept.bytes, plan.kept.chunks, plan.kept.chunks};
    const fetch_outcome outcome = write_chunks(made, plan, url, local);
    if (outcome == fetch_outcome::busy) {
        // Only whole proven chunks stay, for the next run to go on from.
        cut_file(out.get(), made.proven);
        flush_to_disk(out.get());
        return assembly_end::broke_off;
    }
    if (outcome == fetch_outcome::surprise) return assembly_end::surprise;
    if (finish_hex(made.whole) != file.sha256) {
        note_failure("digest mismatch");
        return assembly_end::surprise;
    }
    if (!flush_to_disk(out.get()) || std::fclose(out.release()) != 0) {
        note_failure("could not be written to disk (error " + std::to_string(last_file_error()) + ")");
        return assembly_end::surprise;
    }
    log_line("update: " + file.name + " from chunks: " + std::to_string(made.kept) + " kept, " +
             std::to_string(made.fetched) + " fetched, " + size_words(made.fetched_bytes) + " of " +
             size_words(plan.index.file_size));
    return assembly_end::made;
}
