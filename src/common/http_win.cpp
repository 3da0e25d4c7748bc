// WinHTTP, synchronous: one session for the process, a connection and request handle per call.
#include "common/http.h"

#include "common/failure.h"
#include "common/http_request.h"
#include "common/proxy_auth_win.h"
#include "common/retry_after.h"
#include "common/text.h"

#include <windows.h>

#include <winhttp.h>

#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

struct internet_closer {
    void operator()(HINTERNET handle) const noexcept { WinHttpCloseHandle(handle); }
};
using internet_handle = std::unique_ptr<void, internet_closer>;

constexpr DWORD resolve_timeout_ms = 15'000;
constexpr DWORD connect_timeout_ms = 15'000;
constexpr DWORD send_timeout_ms = 30'000;
constexpr DWORD receive_timeout_ms = 60'000;

// The Content-Length the server announced, or -1 when it announced none.
long long announced_length(HINTERNET request) {
    wchar_t text[32] = {};
    DWORD size = sizeof(text);
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return -1;
    }
    long long length = 0;
    for (const wchar_t* c = text; *c != L'\0'; ++c) {
        if (*c < L'0' || *c > L'9' || length > (LLONG_MAX - 9) / 10) {
            return -1;
        }
        length = length * 10 + (*c - L'0');
    }
    return length;
}

// The answer's Retry-After, in either of its forms; the platform client hands it over as text.
std::optional<std::uint32_t> retry_after(HINTERNET request) {
    // Room for the longest date form ("Wednesday, 09-Nov-94 08:49:37 GMT") and blanks around it.
    wchar_t text[64] = {};
    DWORD size = sizeof(text);
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_RETRY_AFTER, WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                             WINHTTP_NO_HEADER_INDEX))
        return std::nullopt;
    std::string ascii;
    for (const wchar_t* c = text; *c != L'\0'; ++c) {
        if (*c > 0x7E) return std::nullopt;
        ascii += static_cast<char>(*c);
    }
    return read_retry_after(ascii);
}

// The text of one answer header, "" when there is none; the values read here are plain ASCII.
std::string header_text(HINTERNET request, DWORD which) {
    wchar_t value[256] = {};
    DWORD size = sizeof(value);
    if (!WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, value, &size,
                             WINHTTP_NO_HEADER_INDEX))
        return {};
    std::string ascii;
    for (const wchar_t* c = value; *c != L'\0'; ++c) ascii += static_cast<char>(*c < 0x80 ? *c : '?');
    return ascii;
}

void read_answer(HINTERNET request, DWORD status, answer_headers& answer) {
    answer.status = status;
    answer.etag = header_text(request, WINHTTP_QUERY_ETAG);
    answer.last_modified = header_text(request, WINHTTP_QUERY_LAST_MODIFIED);
    answer.date = header_text(request, WINHTTP_QUERY_DATE);
    answer.content_type = header_text(request, WINHTTP_QUERY_CONTENT_TYPE);
}

// A site that cannot be found or connected to is not there for this player now; an answer that
// never came, or broke off, may come on a later try. A secure channel that broke down is both: the
// TLS of this site failed, yet asking it again has helped before.
void note_no_answer(DWORD error) {
    std::string why = "no answer (error " + std::to_string(error) + ")";
    if (error == ERROR_WINHTTP_CANNOT_CONNECT || error == ERROR_WINHTTP_NAME_NOT_RESOLVED ||
        error == ERROR_WINHTTP_SECURE_FAILURE)
        note_unreachable_failure(std::move(why));
    else if (error == ERROR_WINHTTP_SECURE_CHANNEL_ERROR)
        note_unreachable_failure(std::move(why), true);
    else if (error == ERROR_WINHTTP_INVALID_URL || error == ERROR_WINHTTP_UNRECOGNIZED_SCHEME)
        note_failure(std::move(why));
    else
        note_transient_failure(std::move(why));
}

// Streams the body of an answered request to `take_chunk`. A connection that ends before the
// announced length is a failed read: some clients report it as a clean end of the body. A body
// that runs past it is not the resource announced, and fails too; no body may be longer than
// `most_bytes`, and one announced longer is refused before a byte of it is read.
bool read_chunks(HINTERNET request, std::uint64_t most_bytes, const chunk_handler& take_chunk) {
    const long long announced = announced_length(request);
    if (announced >= 0 && static_cast<unsigned long long>(announced) > most_bytes) {
        note_failure(sends_more_than_listed);
        return false;
    }
    unsigned long long received = 0;
    std::vector<char> buffer(read_chunk_size);
    for (;;) {
        // Asking only for what has arrived makes each read return as soon as bytes are there, so
        // a dripping body reaches the speed floor chunk by chunk instead of in one late piece.
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(request, &available)) {
            note_transient_failure("the transfer broke off (error " + std::to_string(GetLastError()) + ")");
            return false;
        }
        const DWORD wanted = available < buffer.size() ? available : static_cast<DWORD>(buffer.size());
        DWORD read = 0;
        if (wanted > 0 && !WinHttpReadData(request, buffer.data(), wanted, &read)) {
            note_transient_failure("the transfer broke off (error " + std::to_string(GetLastError()) + ")");
            return false;
        }
        if (read == 0) {
            if (announced < 0 || received >= static_cast<unsigned long long>(announced)) return true;
            note_transient_failure("the transfer broke off before the announced length");
            return false;
        }
        received += read;
        const unsigned long long most =
            announced >= 0 ? static_cast<unsigned long long>(announced) : most_bytes;
        if (received > most) {
            note_failure(announced >= 0 ? "the body is longer than its Content-Length"
                                        : sends_more_than_listed);
            return false;
        }
        if (!take_chunk(buffer.data(), read)) {
            return false;
        }
    }
}

// Sends the request and reads the answer's status (0 when it cannot be read, which no caller
// accepts); false, with the reason noted, when no answer came.
bool send_request(HINTERNET request, const std::wstring& header, DWORD& status) {
    const bool sent =
        WinHttpSendRequest(request, header.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : header.c_str(),
                           header.empty() ? 0 : static_cast<DWORD>(-1), WINHTTP_NO_REQUEST_DATA, 0, 0, 0);
    if (!sent || !WinHttpReceiveResponse(request, nullptr)) {
        note_no_answer(GetLastError());
        return false;
    }
    status = 0;
    DWORD status_size = sizeof(status);
    WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size, WINHTTP_NO_HEADER_INDEX);
    return true;
}

// WinHTTP keeps a session's connections open for its next requests: a file's next range and the
// run's next request then skip a new TCP (and TLS) handshake. Never closed: worker threads are
// never joined, and the process's end frees it.
HINTERNET process_session() {
    static const HINTERNET session = open_session_with_system_proxy(L"Torvale updater");
    return session;
}

}  // namespace

bool perform_get(std::string_view url, std::string_view extra_header, std::uint32_t accepted_status,
                 std::uint64_t most_bytes, const chunk_handler& take_chunk, answer_headers* answer) {
    const std::wstring wide_url = to_wstring(utf8_to_wide(url));
    if (wide_url.empty()) {
        note_failure("the address cannot be used");
        return false;
    }
    // The buffers bound the parts: a longer host name or path makes the cracking fail.
    wchar_t host[max_host_name_length + 1] = {};
    wchar_t path[max_url_path_length + 1] = {};
    URL_COMPONENTS parts = {};
    parts.dwStructSize = sizeof(parts);
    parts.lpszHostName = host;
    parts.dwHostNameLength = static_cast<DWORD>(std::size(host));
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = static_cast<DWORD>(std::size(path));
    if (!WinHttpCrackUrl(wide_url.c_str(), 0, 0, &parts)) {
        note_failure("the address cannot be used");
        return false;
    }

    const HINTERNET session = process_session();
    if (session == nullptr) {
        return false;
    }
    const internet_handle connection(WinHttpConnect(session, host, parts.nPort, 0));
    if (!connection) {
        return false;
    }
    const DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
    const internet_handle request(WinHttpOpenRequest(
        connection.get(), L"GET", path, nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
    if (!request) {
        return false;
    }
    WinHttpSetTimeouts(request.get(), resolve_timeout_ms, connect_timeout_ms, send_timeout_ms,
                       receive_timeout_ms);

    const std::wstring header = to_wstring(utf8_to_wide(extra_header));
    DWORD status = 0;
    offer_proxy_login(request.get());
    if (!send_request(request.get(), header, status)) return false;
    // A proxy asking for a login is answered once: a second 407 refuses what it was given.
    if (status == 407 && proxy_login_sent(request.get())) {
        note_proxy_refusal(proxy_refusal::login_refused);
        return false;
    }
    if (status == 407) {
        const proxy_answer answered = answer_proxy_challenge(request.get());
        if (answered.send_again && !send_request(request.get(), header, status)) return false;
        if (status == 407) {
            note_proxy_refusal(answered.if_refused);
            return false;
        }
    }
    if (answer != nullptr) read_answer(request.get(), status, *answer);
    if (status != accepted_status) {
        note_http_failure(status, retry_after(request.get()));
        return false;
    }
    return read_chunks(request.get(), most_bytes, take_chunk);
}

std::uint32_t tick_count() {
    return GetTickCount();
}
