#pragma once
// The launcher's blocking HTTP GETs: a text kept in memory, a file written and proven by its
// digest, and a body, whole or a range, handed to the caller piece by piece. Every
// request goes over the process's one connection cache (one WinHTTP session; one libcurl share),
// so a file's next range and the run's next request reuse the connection the last one left open.
// Each sends the user agent "Torvale updater" and reports failure as an empty result or false,
// with its reason ("HTTP 404", "digest mismatch", "no answer, or the transfer broke off") in
// last_failure (common/failure.h); a fetch that succeeds leaves no reason.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// Receives progress reports of a long job: (doing, done, total).
using progress_callback = std::function<void(const char* doing, std::uint64_t done, std::uint64_t total)>;

// The progress of one long job, owned by the job.
struct progress_record {
    progress_callback callback;   // may be empty
    const char* doing = "";       // what the job does now (UTF-8); the job changes it
    std::uint64_t done = 0;       // bytes done; every fetched chunk is added
    std::uint64_t total = 0;      // bytes expected for the whole job
    std::uint32_t last_tick = 0;  // millisecond tick of the last report; start at 0
};

// The job running on this thread, or nullptr. While it is set, every chunk a fetch receives on
// this thread is added to its done, and reported through its callback at most once per 100 ms.
// constinit: a constant start needs no per-thread initialiser call at each use.
extern constinit thread_local progress_record* current_progress;

// A transfer that moves fewer than `bytes_per_second` bytes a second, averaged over `window_ms`, is
// abandoned as failed, as curl's low-speed limit does: a server that drips a byte a second would
// otherwise hold an update run for days, since the client's own time-out only sees a silent one.
struct speed_floor {
    std::uint32_t bytes_per_second;
    std::uint32_t window_ms;
};
// A kilobyte a second over a minute: far below the slowest line that can fetch a game at all (a
// mobile fallback moves tens of kilobytes a second), and a minute rides out a stall of the
// server or the network without giving up a transfer that would go on.
inline constexpr speed_floor product_speed_floor{1'024, 60'000};
// The floor every fetch applies: the product's, unless a test lowers it before any fetch starts.
extern speed_floor transfer_speed_floor;

// No size is known for the body beyond what the server announces.
inline constexpr std::uint64_t unknown_size = UINT64_MAX;

// Bodies fetch_text keeps in memory are at most this long; a longer one is a failure.
inline constexpr std::size_t max_text_size = 8'388'607;
// Bytes asked of the HTTP client per read. Large enough that a fast download pays for few calls
// and writes (64 KiB reads cost a 1 GiB download a tenth of its time), small enough to hold one
// per transfer without counting.
inline constexpr std::size_t read_chunk_size = 524'288;

// The body of a 200 answer; "" on any failure (which an empty body cannot be told from). A body
// longer than max_text_size or `most_bytes` fails, one announced longer than `most_bytes` before
// a byte of it is read.
std::string fetch_text(std::string_view url, std::uint64_t most_bytes = unknown_size);

// What a server said of the version of a resource it sent: asked back, it answers 304 while the
// resource is still that version. Either may be "" when the server sent none.
struct validators {
    std::string etag;
    std::string last_modified;
};

// A text fetched anew, or said to be unchanged.
struct changed_text {
    bool not_modified = false;  // 304: the version `held` named is still current; `body` is empty
    std::string body;           // a 200's body
    validators held;            // what the 200 said of its version
    std::string date;           // the 200's Date: when the server sent it, by its own clock
    std::string content_type;   // the 200's Content-Type, "" when it sent none
};

// fetch_text, asking the server to answer 304 instead while `held` still names its version (no
// condition is sent for empty validators, and a 304 to a request without one is a failure).
// false on failure, with the reason in last_failure.
bool fetch_text_if_changed(std::string_view url, const validators& held, std::uint64_t most_bytes,
                           changed_text& answer);

// Writes the body of a 200 answer to `path` while hashing it. True only when the whole body
// arrived and its digest text equals `expected_sha256` byte for byte; the file is then on disk.
// On false the file does not exist afterwards, unless it could not even be created (then no
// request is made). A body longer than `listed_size` (the size the manifest lists, when it lists
// one) fails as soon as it passes it, and one announced longer fails before a byte is written;
// so does a body longer than its own Content-Length.
// `path` is made anew: nothing that lay there is written through.
bool download_file(std::string_view url, const std::filesystem::path& path, std::string_view expected_sha256,
                   std::uint64_t listed_size = unknown_size);

// Takes one non-empty piece of a body; false stops the transfer as failed.
using body_handler = std::function<bool(const char* data, std::size_t size)>;

// The GET beneath the others, for a caller that checks the body itself as it arrives: the whole
// resource, accepted only as 200, when `first` is 0 and `last` is unknown_size; else the bytes
// first..last ("bytes=first-" when `last` is unknown_size), accepted only as 206. No more than
// `most_bytes`, nor more than the range's length, is taken; a longer announced length fails
// before a byte is handed on. True when the body ended cleanly and every piece was taken.
bool fetch_body(std::string_view url, std::uint64_t first, std::uint64_t last, std::uint64_t most_bytes,
                const body_handler& take);
