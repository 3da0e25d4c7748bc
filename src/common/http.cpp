/*
 * Fetches text, files and byte ranges over HTTP, with all reading going through read_body and from
 * there to perform_get. For each chunk read_body checks the speed, hands the bytes to the caller's
 * consumer and then counts them into the thread's progress record; a refusal at either of the
 * first two steps fails the transfer. It clears the previous failure at its start, so what is
 * noted afterwards belongs to the current transfer. download_file adds hashing and keeps the file
 * only if digest, flush and close all succeed.
 */
#include "common/http.h"

#include "common/failure.h"
#include "common/files.h"
#include "common/http_request.h"
#include "common/sha256.h"
#include "common/sha256_alongside.h"

#include <algorithm>
#include <string>

constinit thread_local progress_record* current_progress = nullptr;
// read_body copies this into its speed_watch, so a change does not reach a transfer already being
// timed.
speed_floor transfer_speed_floor = product_speed_floor;

namespace {

constexpr std::uint32_t report_interval_ms = 100;

// Counts a received chunk into the thread's job and reports it unless the last report is
// younger than the interval. The subtraction wraps like the tick count itself.
void count_chunk(std::size_t size) {
    progress_record* progress = current_progress;
    if (progress == nullptr) {
        return;
    }
    progress->done += size;
    const std::uint32_t now = tick_count();
    // With a last tick of 4294967290 and a current one of 94, the unsigned difference is 100, so a
    // report is due.
    if (progress->callback && static_cast<std::uint32_t>(now - progress->last_tick) >= report_interval_ms) {
        progress->last_tick = now;
        progress->callback(progress->doing, progress->done, progress->total);
    }
}

// The bytes of one transfer within the current window of the speed floor.
class speed_watch {
public:
    explicit speed_watch(speed_floor floor) : floor_(floor) {}

    // False once a whole window has passed with fewer bytes than the floor asks for.
    bool keeps_up(std::size_t size) {
        const std::uint32_t now = tick_count();
        if (!started_) {
            started_ = true;
            window_start_ = now;
        }
        bytes_ += size;
        const std::uint32_t elapsed = now - window_start_;
        if (elapsed < floor_.window_ms) return true;
        // Both sides are scaled by 1000 to avoid a division: at 1000 bytes a second and 10500 ms
        // elapsed, 10499 bytes fail and 10500 pass. The real elapsed time is used because a chunk
        // may arrive well after the window's end.
        if (bytes_ * 1000 < std::uint64_t{floor_.bytes_per_second} * elapsed) return false;
        window_start_ = now;
        bytes_ = 0;
        return true;
    }

private:
    speed_floor floor_;
    bool started_ = false;
    std::uint32_t window_start_ = 0;
    std::uint64_t bytes_ = 0;
};

// The read loop every operation shares: each chunk is consumed first, then counted as progress.
// A body longer than `most_bytes` (the client refuses it), or that arrives slower than the
// floor, fails the transfer.
bool read_body(std::string_view url, std::string_view extra_header, std::uint32_t accepted_status,
               std::uint64_t most_bytes, const chunk_handler& consume, answer_headers* answer = nullptr) {
    clear_failure();
    speed_watch speed(transfer_speed_floor);
    const bool ok = perform_get(
        url, extra_header, accepted_status, most_bytes,
        [&](const char* data, std::size_t size) {
            // An empty chunk neither starts the speed window nor counts as progress.
            if (size == 0) {
                return true;
            }
            if (!speed.keeps_up(size)) {
                note_transient_failure("the transfer was slower than " +
                                       std::to_string(transfer_speed_floor.bytes_per_second) +
                                       " bytes a second");
                return false;
            }
            if (!consume(data, size)) {
                note_failure("the received bytes could not be kept");
                return false;
            }
            count_chunk(size);
            return true;
        },
        answer);
    if (!ok) note_transient_failure("no answer, or the transfer broke off");
    return ok;
}

bool write_all(std::FILE* file, const char* data, std::size_t size) {
    return std::fwrite(data, 1, size, file) == size;
}

}  // namespace

std::string fetch_text(std::string_view url, std::uint64_t most_bytes) {
    std::string body;
    const bool ok = read_body(url, {}, 200, most_bytes, [&body](const char* data, std::size_t size) {
        body.append(data, size);
        // Checked after appending: a body of exactly max_text_size still passes.
        if (body.size() <= max_text_size) return true;
        note_failure("the body is longer than " + std::to_string(max_text_size) + " bytes");
        return false;
    });
    if (!ok) {
        return {};
    }
    return body;
}

bool fetch_text_if_changed(std::string_view url, const validators& held, std::uint64_t most_bytes,
                           changed_text& answer) {
    std::string conditions;
    if (!held.etag.empty()) conditions = "If-None-Match: " + held.etag;
    // Both validators together give two header lines joined by a line break, with none at the end.
    if (!held.last_modified.empty())
        conditions +=
            (conditions.empty() ? "" : "\r\n") + std::string("If-Modified-Since: ") + held.last_modified;
    answer = changed_text{};
    answer_headers headers;
    const bool ok = read_body(
        url, conditions, 200, most_bytes,
        [&answer](const char* data, std::size_t size) {
            answer.body.append(data, size);
            if (answer.body.size() <= max_text_size) return true;
            note_failure("the body is longer than " + std::to_string(max_text_size) + " bytes");
            return false;
        },
        &headers);
    // Only 200 is accepted, so a 304 shows up as a failed read and is turned into success here. If
    // no conditions were sent, a 304 stays a failure.
    if (!ok && headers.status == 304 && !conditions.empty()) {
        clear_failure();
        answer.body.clear();
        answer.not_modified = true;
        return true;
    }
    if (!ok) return false;
    answer.held = validators{headers.etag, headers.last_modified};
    answer.date = headers.date;
    answer.content_type = headers.content_type;
    return true;
}

bool download_file(std::string_view url, const std::filesystem::path& path, std::string_view expected_sha256,
                   std::uint64_t listed_size) {
    unique_file file(create_fresh_file(path));
    if (!file) {
        // read_body, which would clear the old failure, is not reached on this path.
        clear_failure();
        note_failure("could not be created (error " + std::to_string(last_file_error()) + ")");
        return false;
    }
    sha256_alongside hasher;
    bool ok = read_body(url, {}, 200, listed_size, [&](const char* data, std::size_t size) {
        hasher.update(data, size);
        return write_all(file.get(), data, size);
    });
    if (ok && hasher.finish_hex() != expected_sha256) {
        note_failure("digest mismatch");
        ok = false;
    }
    // Only a verified file is worth the wait for the disk; a failed one is deleted below.
    if (ok && !flush_to_disk(file.get())) {
        note_failure("could not be written to disk (error " + std::to_string(last_file_error()) + ")");
        ok = false;
    }
    // release gives the stream up so that it is closed once, and fclose stands before `ok` so that
    // a failed download is closed too; on Windows the open handle would block the delete below.
    ok = std::fclose(file.release()) == 0 && ok;
    if (!ok) {
        remove_file(path);
    }
    return ok;
}

bool fetch_body(std::string_view url, std::uint64_t first, std::uint64_t last, std::uint64_t most_bytes,
                const body_handler& take) {
    if (first == 0 && last == unknown_size) return read_body(url, {}, 200, most_bytes, take);
    std::string header = "Range: bytes=" + std::to_string(first) + "-";
    if (last != unknown_size) {
        if (last < first) return false;
        header += std::to_string(last);
        // `last` is inclusive: bytes 100 to 199 ask for "bytes=100-199" and allow at most 199 -
        // 100 + 1 = 100 bytes.
        most_bytes = std::min(most_bytes, last - first + 1);
    }
    // Accepting only 206 turns away a server that ignores the range and sends the whole body as
    // 200, whose bytes would not start at `first`.
    return read_body(url, header, 206, most_bytes, take);
}
