/*
 * Cleans log text, stamps it with the UTC time and passes it to one sink shared by the whole
 * process. log_line first builds the finished line with log_time_text and log_clean_text, then
 * takes the lock in log_state and calls the sink that set_log_sink stored. It does not call
 * address_for_log, so a caller logging a web address has to apply that first.
 */
#include "common/log.h"

#include "common/never_destroyed.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace {

// The lock is held while the sink runs and is not recursive: a sink must not call log_line or
// set_log_sink.
struct log_state {
    std::mutex lock;
    log_sink sink;
};

log_state& state() {
    static never_destroyed<log_state> the_state;
    return the_state.get();
}

// The length of the UTF-8 sequence that starts `text`, or 0 when it is not a well-formed one
// (overlong forms, surrogates and code points past U+10FFFF included).
std::size_t utf8_length(std::string_view text) {
    // `text` must not be empty, since its first byte is read unchecked; log_clean_text's loop sees
    // to that.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    std::uint32_t low = 0;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        low = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    // The shift leaves the lead byte's payload bits: 0x1F, 0x0F or 0x07 for two, three or four
    // bytes. E2 82 AC goes 0x2, 0x82, 0x20AC.
    std::uint32_t code_point = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code_point = code_point << 6 | (byte(i) & 0x3F);
    }
    if (code_point < low || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

void set_log_sink(log_sink sink) {
    log_state& log = state();
    const std::lock_guard<std::mutex> hold(log.lock);
    log.sink = std::move(sink);
}

std::string log_clean_text(std::string_view text) {
    std::string out;
    out.reserve(text.size() < log_text_limit ? text.size() : log_text_limit);
    while (!text.empty() && out.size() < log_text_limit) {
        const std::size_t length = utf8_length(text);
        if (length == 0) {
            out += '?';
            // Dropping a single byte lets decoding resume at the next one, so E2 41 becomes `?A`.
            text.remove_prefix(1);
        } else if (length == 1) {
            const unsigned char c = static_cast<unsigned char>(text.front());
            out += c < 0x20 || c == 0x7F ? ' ' : text.front();
            text.remove_prefix(1);
        } else {
            // Stops short of the limit rather than split a sequence: with 2047 bytes written, a
            // two-byte character is left out.
            if (out.size() + length > log_text_limit) break;
            out.append(text.substr(0, length));
            text.remove_prefix(length);
        }
    }
    return out;
}

std::string log_time_text(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // floor, unlike a truncating cast, also rounds down before 1970, so the time of day below is
    // not negative.
    const auto in_milliseconds = floor<milliseconds>(time);
    const auto day = floor<days>(in_milliseconds);
    const year_month_day date(day);
    const hh_mm_ss clock(in_milliseconds - day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    return text;
}

void log_line(std::string_view text) {
    try {
        // Built before locking, so other threads wait only for the sink; lines may therefore
        // arrive slightly out of time order.
        const std::string line = log_time_text(std::chrono::system_clock::now()) + ' ' + log_clean_text(text);
        log_state& log = state();
        const std::lock_guard<std::mutex> hold(log.lock);
        if (log.sink) log.sink(line);
    } catch (...) {
        // The log is a help, never a reason for an operation to fail.
    }
}

std::string address_for_log(std::string_view address) {
    // Cut first, so that a `/` or `@` in the query cannot be mistaken for part of the host.
    const std::size_t cut = address.find_first_of("?#");
    if (cut != std::string_view::npos) address = address.substr(0, cut);
    const std::size_t scheme_end = address.find("://");
    const std::size_t host_start = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
    const std::size_t host_end = std::min(address.find('/', host_start), address.size());
    // Counted from host_start: with host_start 8 and `user:pw@` before the host, `at` is 7 and the
    // copy resumes at 16.
    const std::size_t at = address.substr(host_start, host_end - host_start).rfind('@');
    if (at == std::string_view::npos) return std::string(address);
    return std::string(address.substr(0, host_start)) + std::string(address.substr(host_start + at + 1));
}
