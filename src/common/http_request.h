#pragma once
// The seam between the portable fetcher (http.cpp) and the platform's HTTP client
// (http_win.cpp: WinHTTP, http_posix.cpp: libcurl). The platform side only opens the request,
// checks the status and hands over the body as it arrives; everything else is portable.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Takes one non-empty chunk of the body; false stops the transfer as failed.
using chunk_handler = std::function<bool(const char* data, std::size_t size)>;

// What an answer said of the version it carries, and its status, for a caller that keeps copies.
struct answer_headers {
    std::uint32_t status = 0;
    std::string etag;
    std::string last_modified;
    std::string date;
    std::string content_type;  // what the server said the body is ("text/html; charset=utf-8")
};

// One GET of `url` with `extra_header` ("" for none; else header lines, each but the last ended
// by "\r\n").
// Nothing of the body is passed on unless the status is exactly `accepted_status`. True when the
// status was accepted, the body ended cleanly and every chunk was taken; chunks are at most
// read_chunk_size bytes. A body longer than its Content-Length fails, and so does one longer than
// `most_bytes`; a Content-Length above `most_bytes` fails before any of the body is passed on, with
// the reason `sends_more_than_listed`: a server cannot make the caller keep more than it asked for. Why a
// request failed (the status the server answered, the client's error) is noted with note_failure.
// With `answer`, the status and version headers of the last answer are put there, whatever it was.
bool perform_get(std::string_view url, std::string_view extra_header, std::uint32_t accepted_status,
                 std::uint64_t most_bytes, const chunk_handler& take_chunk, answer_headers* answer = nullptr);

inline constexpr char sends_more_than_listed[] = "the site sends more than the manifest lists";

// A millisecond tick count that wraps around at 2^32.
std::uint32_t tick_count();

// The limits of the URL parts the client is given, in UTF-16 units.
inline constexpr std::size_t max_host_name_length = 255;
inline constexpr std::size_t max_url_path_length = 4'095;
