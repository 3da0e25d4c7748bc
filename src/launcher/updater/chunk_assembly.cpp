#include "launcher/updater/chunk_assembly.h"

#include "common/failure.h"
#include "common/files.h"
#include "common/sha256.h"
#include "launcher/updater/ranged_fetch.h"
#include "launcher/updater/retry.h"

#include <algorithm>
#include <memory>

namespace {

constexpr std::size_t copy_size = 1 << 20;

// The new file as it is written: every byte goes into the file's digest, and `whole` counts the
// bytes of the whole parts written so far, each checked where it has a digest.
struct new_file {
    std::FILE* out;
    const chunk_plan& plan;
    sha256_hasher digest;
    std::uint64_t whole = 0;
    std::size_t next = 0;  // the part to write next
    assembly_tally& tally;
};

bool write_out(new_file& file, sha256_hasher& part, const char* data, std::size_t size) {
    part.update(data, size);
    file.digest.update(data, size);
    if (std::fwrite(data, 1, size, file.out) == size) return true;
    note_failure("could not be written (error " + std::to_string(last_file_error()) + ")");
    return false;
}

// Whether the part just completed is the one its digest names; parts without one wait for the
// whole file's digest.
bool part_matches(const new_file& file, sha256_hasher& part) {
    const std::array<std::uint8_t, 32> digest = part.finish();
    return file.next < file.plan.without_digest || digest == file.plan.index.chunks[file.next].sha256;
}

// Copies the next part from the local copy at `offset`, checking it as it is read: the copy may
// have changed since it was cut.
bool copy_part(new_file& file, std::FILE* source, std::uint64_t offset, char* buffer) {
    const chunk_entry& entry = file.plan.index.chunks[file.next];
    if (source == nullptr || !seek_to(source, offset)) {
        note_failure("the local copy could not be read");
        return false;
    }
    sha256_hasher part;
    for (std::uint64_t left = entry.length; left > 0;) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, copy_size));
        if (std::fread(buffer, 1, piece, source) != piece) {
            note_failure("the local copy could not be read");
            return false;
        }
        if (!write_out(file, part, buffer, piece)) return false;
        left -= piece;
    }
    if (!part_matches(file, part)) {
        note_failure("the local copy changed while it was read");
        return false;
    }
    file.whole += entry.length;
    ++file.next;
    ++file.tally.kept;
    return true;
}

// The parts of one request, checked one by one as their bytes arrive. It outlives a request that
// broke off, so the next one goes on from the byte that did not arrive.
class run_receiver {
public:
    run_receiver(new_file& file, std::size_t end) : file_(file), end_(end) {}

    bool take(const char* data, std::size_t size) {
        while (size > 0) {
            if (file_.next == end_) {
                note_failure("the range came longer than asked");
                return false;
            }
            const chunk_entry& entry = file_.plan.index.chunks[file_.next];
            const std::size_t piece = std::min<std::size_t>(size, entry.length - in_part_);
            if (!write_out(file_, part_, data, piece)) return false;
            in_part_ += piece;
            received_ += piece;
            data += piece;
            size -= piece;
            if (in_part_ < entry.length) continue;
            if (!part_matches(file_, part_)) {
                note_failure("a fetched chunk does not match its index");
                return false;
            }
            file_.whole += entry.length;
            file_.tally.fetched_bytes += entry.length;
            ++file_.tally.fetched;
            ++file_.next;
            part_ = sha256_hasher();
            in_part_ = 0;
        }
        return true;
    }

    std::uint64_t received() const { return received_; }
    bool complete() const { return file_.next == end_; }

private:
    new_file& file_;
    std::size_t end_;
    sha256_hasher part_;
    std::uint32_t in_part_ = 0;
    std::uint64_t received_ = 0;
};

// The end of the run of missing parts that begins with the next one: neighbours join while the
// request stays within the plan's bound, and a part without a digest is asked for alone.
std::size_t run_end(const new_file& file, std::uint64_t& length) {
    const chunk_plan& plan = file.plan;
    std::size_t end = file.next;
    length = 0;
    const bool alone = file.next < plan.without_digest;
    while (end < plan.local_at.size() && plan.local_at[end] == not_held &&
           (end == file.next || (!alone && end >= plan.without_digest &&
                                 length + plan.index.chunks[end].length <= plan.request_most))) {
        length += plan.index.chunks[end].length;
        ++end;
    }
    return end;
}

// Fetches the run of missing parts that begins with the next one, in one request, asked again by
// `retry` from the first byte that did not arrive.
road_end fetch_missing(new_file& file, const assembly_job& job) {
    std::uint64_t length = 0;
    run_receiver receiver(file, run_end(file, length));
    const std::uint64_t first = file.whole, last = first + length - 1;
    road_end end = road_end::give_up;
    job.range_retry.run(job.name, [&] {
        const std::uint64_t from = first + receiver.received();
        end = from > last ? road_end::done
                          : fetch_span(job.url, from, last, last - from + 1,
                                       [&receiver](const char* data, std::size_t size) {
                                           return receiver.take(data, size);
                                       });
        return end == road_end::done;
    });
    if (end != road_end::done || receiver.complete()) return end;
    note_failure("the range came shorter than asked");
    return road_end::give_up;
}

// Opens `temporary` to go on after the proven parts, or anew.
unique_file open_new_file(const std::filesystem::path& temporary, const proven_prefix& kept) {
    if (kept.chunks == 0) return unique_file(create_fresh_file(temporary));
    unique_file file(open_existing_file(temporary));
    if (file && (!cut_file(file.get(), kept.bytes) || !seek_to(file.get(), kept.bytes))) file.reset();
    return file;
}

// Every part after the proven ones, in the plan's order.
road_end write_parts(new_file& file, const assembly_job& job) {
    const chunk_plan& plan = file.plan;
    const unique_file source(open_file(job.local, "rb"));
    const auto buffer = std::make_unique<char[]>(copy_size);
    while (file.next < plan.index.chunks.size()) {
        if (plan.local_at[file.next] != not_held) {
            if (!copy_part(file, source.get(), plan.local_at[file.next], buffer.get()))
                return road_end::give_up;
            continue;
        }
        const road_end end = fetch_missing(file, job);
        if (end != road_end::done) return end;
    }
    if (plan.cut_short.empty()) return road_end::done;
    note_failure(plan.cut_short);
    return road_end::give_up;
}

}  // namespace

road_end assemble_file(const assembly_job& job, assembly_tally& tally) {
    clear_failure();
    const chunk_plan& plan = job.plan;
    unique_file out = open_new_file(job.temporary, plan.kept);
    if (!out) {
        note_failure("could not be created (error " + std::to_string(last_file_error()) + ")");
        return road_end::give_up;
    }
    new_file made{out.get(), plan, plan.kept.digest, plan.kept.bytes, plan.kept.chunks, tally};
    const road_end end = write_parts(made, job);
    if (end == road_end::try_again) {
        // Only whole proven parts stay, for the next attempt to go on from.
        cut_file(out.get(), made.whole);
        flush_to_disk(out.get());
        return end;
    }
    if (end == road_end::give_up) return end;
    if (finish_hex(made.digest) != job.sha256) {
        note_failure("digest mismatch");
        return road_end::give_up;
    }
    if (!flush_to_disk(out.get()) || std::fclose(out.release()) != 0) {
        note_failure("could not be written to disk (error " + std::to_string(last_file_error()) + ")");
        return road_end::give_up;
    }
    return road_end::done;
}
