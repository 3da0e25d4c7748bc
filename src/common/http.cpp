#include "common/http.h"

#include "common/files.h"
#include "common/http_request.h"
#include "common/sha256.h"

#include <string>

constinit thread_local progress_record* current_progress = nullptr;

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
    if (progress->callback != nullptr &&
        static_cast<std::uint32_t>(now - progress->last_tick) >= report_interval_ms) {
        progress->last_tick = now;
        progress->callback(progress->user_data, progress->doing, progress->done, progress->total);
    }
}

// The read loop every operation shares: each chunk is consumed first, then counted as progress.
bool read_body(std::string_view url, std::string_view extra_header, std::uint32_t accepted_status,
               const chunk_handler& consume) {
    return perform_get(url, extra_header, accepted_status, [&consume](const char* data, std::size_t size) {
        if (size == 0) {
            return true;
        }
        if (!consume(data, size)) {
            return false;
        }
        count_chunk(size);
        return true;
    });
}

bool write_all(std::FILE* file, const char* data, std::size_t size) {
    return std::fwrite(data, 1, size, file) == size;
}

}  // namespace

std::string fetch_text(std::string_view url) {
    std::string body;
    const bool ok = read_body(url, {}, 200, [&body](const char* data, std::size_t size) {
        body.append(data, size);
        return body.size() <= max_text_size;
    });
    if (!ok) {
        return {};
    }
    return body;
}

bool download_file(std::string_view url, const std::filesystem::path& path,
                   std::string_view expected_sha256) {
    unique_file file(open_file(path, "wb"));
    if (!file) {
        return false;
    }
    sha256_hasher hasher;
    bool ok = read_body(url, {}, 200, [&](const char* data, std::size_t size) {
        hasher.update(data, size);
        return write_all(file.get(), data, size);
    });
    ok = ok && finish_hex(hasher) == expected_sha256;
    // Only a verified file is worth the wait for the disk; a failed one is deleted below.
    ok = ok && flush_to_disk(file.get());
    ok = std::fclose(file.release()) == 0 && ok;
    if (!ok) {
        remove_file(path);
    }
    return ok;
}

bool fetch_range(std::string_view url, std::uint64_t first, std::uint64_t last, range_sink& sink) {
    const bool ranged = last >= first && !(first == 0 && last == 0);
    std::string header;
    if (ranged) {
        header = "Range: bytes=" + std::to_string(first) + "-" + std::to_string(last);
    }
    return read_body(url, header, ranged ? 206 : 200, [&sink](const char* data, std::size_t size) {
        sink.hasher.update(data, size);
        return write_all(sink.file, data, size);
    });
}
