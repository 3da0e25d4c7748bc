// libcurl, with the observable behaviour of the Windows client: user agent "Torvale updater",
// the environment's proxy, per-phase time-outs, redirects followed (never from https to http),
// the body streamed in pieces of at most read_chunk_size bytes.
#include "common/http.h"

#include "common/failure.h"
#include "common/http_request.h"
#include "common/never_destroyed.h"
#include "common/proxy_login.h"
#include "common/retry_after.h"
#include "common/text.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace {

struct easy_closer {
    void operator()(CURL* easy) const noexcept { curl_easy_cleanup(easy); }
};
using easy_handle = std::unique_ptr<CURL, easy_closer>;

struct url_closer {
    void operator()(CURLU* parsed) const noexcept { curl_url_cleanup(parsed); }
};
using url_handle = std::unique_ptr<CURLU, url_closer>;

struct header_list_closer {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
using header_list = std::unique_ptr<curl_slist, header_list_closer>;

struct curl_text_closer {
    void operator()(char* text) const noexcept { curl_free(text); }
};
using curl_text = std::unique_ptr<char, curl_text_closer>;

// Resolving and connecting are one phase to libcurl.
constexpr long connect_timeout_ms = 15'000 + 15'000;
constexpr long max_redirects = 10;

bool curl_ready() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

// The process's open connections and resolved names, shared by every request as WinHTTP's
// session shares them: a file's next range and the run's next request go over the connection the
// last one left open instead of paying a new TCP (and TLS) handshake. Requests come from several
// threads, so libcurl takes a lock per kind of shared data.
struct connection_pool {
    CURLSH* share = curl_share_init();
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    connection_pool() {
        if (share == nullptr) return;
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlock);
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* pool) {
        static_cast<connection_pool*>(pool)->locks.at(data).lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* pool) {
        static_cast<connection_pool*>(pool)->locks.at(data).unlock();
    }
};

// Worker threads are never joined, so the pool outlives the process's static objects.
CURLSH* shared_connections() {
    static never_destroyed<connection_pool> pool;
    return pool.get().share;
}

std::string url_part(CURLU* parsed, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(parsed, part, &text, 0) != CURLUE_OK) {
        return {};
    }
    const curl_text owner(text);
    return text;
}

// The URL as the Windows client sees it (UTF-16 up to its first zero, malformed bytes
// replaced), cracked, with the same limits on host name and path; nullptr when unusable.
url_handle crack_url(std::string_view url, bool& https) {
    const std::u16string wide = utf8_to_wide(url);
    url_handle parsed(curl_url());
    if (wide.empty() || !parsed ||
        curl_url_set(parsed.get(), CURLUPART_URL, wide_to_utf8(wide).c_str(), 0) != CURLUE_OK) {
        return nullptr;
    }
    const std::string scheme = url_part(parsed.get(), CURLUPART_SCHEME);
    const std::string host = url_part(parsed.get(), CURLUPART_HOST);
    const std::string path = url_part(parsed.get(), CURLUPART_PATH);
    if ((scheme != "http" && scheme != "https") || host.empty() ||
        utf8_to_wide(host).size() > max_host_name_length || utf8_to_wide(path).size() > max_url_path_length) {
        return nullptr;
    }
    https = scheme == "https";
    return parsed;
}

struct transfer {
    CURL* easy;
    std::uint32_t accepted_status;
    const chunk_handler& take_chunk;
    std::uint64_t most_bytes;
    std::uint64_t received = 0;
};

// A body longer than the Content-Length it announced is not this resource, and none may be
// longer than the caller knows the resource to be: one announced longer is refused before a
// byte of it is passed on.
bool within_length(const transfer& state) {
    curl_off_t announced = -1;
    if (curl_easy_getinfo(state.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) != CURLE_OK ||
        announced < 0) {
        if (state.received <= state.most_bytes) return true;
        note_failure(sends_more_than_listed);
        return false;
    }
    if (static_cast<std::uint64_t>(announced) > state.most_bytes) {
        note_failure(sends_more_than_listed);
        return false;
    }
    if (state.received <= static_cast<std::uint64_t>(announced)) return true;
    note_failure("the body is longer than its Content-Length");
    return false;
}

// The answer's Retry-After, read as the Windows client reads it: libcurl's own reading takes the
// leading digits of any text.
std::optional<std::uint32_t> retry_after(CURL* easy) {
    curl_header* header = nullptr;
    if (curl_easy_header(easy, "Retry-After", 0, CURLH_HEADER, -1, &header) != CURLHE_OK || header == nullptr)
        return std::nullopt;
    return read_retry_after(header->value);
}

std::string header_value(CURL* easy, const char* name) {
    curl_header* header = nullptr;
    if (curl_easy_header(easy, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK || header == nullptr)
        return {};
    return header->value;
}

void read_answer(CURL* easy, answer_headers& answer) {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    answer.status = static_cast<std::uint32_t>(status);
    answer.etag = header_value(easy, "ETag");
    answer.last_modified = header_value(easy, "Last-Modified");
    answer.date = header_value(easy, "Date");
    answer.content_type = header_value(easy, "Content-Type");
}

// The caller's header lines, one list entry each.
bool append_lines(header_list& headers, std::string_view lines) {
    while (!lines.empty()) {
        const std::size_t end = lines.find("\r\n");
        const std::string line(lines.substr(0, end));
        if (!line.empty() && curl_slist_append(headers.get(), line.c_str()) == nullptr) return false;
        lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 2);
    }
    return true;
}

// A proxy that asks for a login answers 407: to the request itself for an http address, to the
// tunnel's CONNECT for an https one.
bool proxy_refused(CURL* easy, long status) {
    long tunnel = 0;
    curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &tunnel);
    return status == 407 || tunnel == 407;
}

// Answers a proxy's 407 with the login given, in the scheme the proxy offers: libcurl asks once
// without it, then once with it, so a refused login costs two answers of 407 and never a loop.
void use_proxy_login(CURL* easy) {
    const proxy_login login = current_proxy_login();
    if (login.user.empty()) return;
    curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, login.user.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, login.password.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
}

bool status_is(CURL* easy, std::uint32_t wanted) {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (status == static_cast<long>(wanted)) return true;
    if (proxy_refused(easy, status)) {
        note_proxy_refusal();
        return false;
    }
    if (status != 0) note_http_failure(static_cast<std::uint32_t>(status), retry_after(easy));
    return false;
}

// A connection that broke off, stalled or got no answer may pass on a later try; a site that
// cannot be found or reached, or a certificate or address that is wrong, will not.
bool transient(CURLcode result) {
    switch (result) {
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return true;
    default:
        return false;
    }
}

// The site is not there for this player now: another site may be.
bool unreachable(CURLcode result) {
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
        return true;
    default:
        return false;
    }
}

// libcurl's body callback; a result other than `size * count` makes the transfer fail.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& state = *static_cast<transfer*>(user);
    const std::size_t bytes = size * count;
    state.received += bytes;
    if (!status_is(state.easy, state.accepted_status) || !within_length(state)) {
        return 0;
    }
    for (std::size_t offset = 0; offset < bytes; offset += read_chunk_size) {
        const std::size_t piece = std::min(read_chunk_size, bytes - offset);
        if (!state.take_chunk(data + offset, piece)) {
            return 0;
        }
    }
    return bytes;
}

}  // namespace

bool perform_get(std::string_view url, std::string_view extra_header, std::uint32_t accepted_status,
                 std::uint64_t most_bytes, const chunk_handler& take_chunk, answer_headers* answer) {
    bool https = false;
    if (!curl_ready()) {
        return false;
    }
    const url_handle parsed = crack_url(url, https);
    const easy_handle easy(curl_easy_init());
    if (!parsed) note_failure("the address cannot be used");
    if (!parsed || !easy) {
        return false;
    }
    // No header beyond the client's own and the caller's: drop libcurl's "Accept: */*".
    header_list headers(curl_slist_append(nullptr, "Accept:"));
    if (headers && !append_lines(headers, extra_header)) {
        headers.reset();
    }
    if (!headers) {
        return false;
    }
    transfer state{easy.get(), accepted_status, take_chunk, most_bytes, 0};
    CURL* const e = easy.get();
    curl_easy_setopt(e, CURLOPT_CURLU, parsed.get());
    curl_easy_setopt(e, CURLOPT_SHARE, shared_connections());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, max_redirects);
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Torvale updater");
    use_proxy_login(e);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, connect_timeout_ms);
    // The product's floor, which the read loop applies too: libcurl's own check also catches a
    // server gone silent, when no chunk arrives for the read loop to time.
    const speed_floor floor = product_speed_floor;
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(floor.bytes_per_second));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(floor.window_ms / 1000)));
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, static_cast<long>(read_chunk_size));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &state);
    // An empty body never reaches on_body, so the status is checked again at the end.
    const CURLcode result = curl_easy_perform(e);
    const bool accepted = status_is(e, accepted_status);
    if (answer != nullptr) read_answer(e, *answer);
    if (result != CURLE_OK) {
        std::string why =
            std::string("no answer, or the transfer broke off (") + curl_easy_strerror(result) + ")";
        if (transient(result))
            note_transient_failure(std::move(why));
        else if (unreachable(result))
            note_unreachable_failure(std::move(why));
        else
            note_failure(std::move(why));
    }
    return accepted && result == CURLE_OK;
}

std::uint32_t tick_count() {
    const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count());
}
