/*
 * Turns a Retry-After value into a wait in seconds. The value is trimmed, then its first character
 * decides: a digit means a plain count, anything else is tried as an HTTP date. A date is cut into
 * parts at fixed positions, checked for range, turned into Unix time and compared with the given
 * now. Every failure on the way ends as an empty optional, so callers see no difference between
 * unreadable text and no wait.
 */
#include "common/retry_after.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace {

constexpr std::string_view blanks = " \t";

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(blanks);
    // Text of blanks alone has no first character to cut from, so it becomes empty here.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The digits of `text` from `at`, `count` of them exactly; nothing when any is not a digit.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
    // Checking the end first lets callers pass fixed positions without testing the length
    // themselves.
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!is_digit(text[i])) return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

std::optional<std::uint32_t> seconds_of(std::string_view text) {
    std::uint64_t seconds = 0;
    for (char c : text) {
        if (!is_digit(c)) return std::nullopt;
        // Clamping at every digit keeps the next multiplication far inside 64 bits, so a number of
        // any length ends at UINT32_MAX instead of wrapping.
        seconds = std::min<std::uint64_t>(seconds * 10 + static_cast<std::uint64_t>(c - '0'), UINT32_MAX);
    }
    if (seconds == 0) return std::nullopt;
    return static_cast<std::uint32_t>(seconds);
}

// January is 1; nothing for a name that is no month's.
std::optional<int> month_of(std::string_view name) {
    static constexpr std::array<std::string_view, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (std::size_t i = 0; i < months.size(); ++i)
        if (name == months[i]) return static_cast<int>(i) + 1;
    return std::nullopt;
}

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t year, int month, int day) {
    // The year is counted from March, which puts the leap day at its end: January and February
    // belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // Rounds down for negative years too: January of year 0 becomes year -1, which must fall in
    // era -1, not 0.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t of_era = year - era * 400;
    // Counts March as month 0; the 153 / 5 formula gives the days before each month, such as 31
    // for April and 61 for May.
    const std::int64_t of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t of_400 = of_era * 365 + of_era / 4 - of_era / 100 + of_year;
    // An era of 400 years has 146,097 days, and 719,468 days lie between 0000-03-01 and
    // 1970-01-01. For 6 November 1994: era 4, year 394 of it, day 250 of the year, 144,155 days
    // into the era, so 584,388 + 144,155 - 719,468 = 9,075.
    return era * 146'097 + of_400 - 719'468;
}

struct date_parts {
    std::int64_t year = 0;
    int month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// "08:49:37" at `at`.
bool read_time(std::string_view text, std::size_t at, date_parts& parts) {
    const auto hour = digits(text, at, 2), minute = digits(text, at + 3, 2), second = digits(text, at + 6, 2);
    // The digits are tested first: once the seconds have been read, both colon positions are known
    // to lie inside the text.
    if (!hour || !minute || !second || text[at + 2] != ':' || text[at + 5] != ':') return false;
    parts.hour = *hour;
    parts.minute = *minute;
    parts.second = *second;
    return true;
}

// The three forms HTTP allows: "Sun, 06 Nov 1994 08:49:37 GMT", the obsolete
// "Sunday, 06-Nov-94 08:49:37 GMT" and C's "Sun Nov  6 08:49:37 1994".
std::optional<date_parts> read_date(std::string_view text) {
    date_parts parts;
    const std::size_t comma = text.find(',');
    if (comma != std::string_view::npos) {
        std::string_view rest = text.substr(comma + 1);
        // What follows the comma in " 06 Nov 1994 08:49:37 GMT" is 25 characters, with the day at
        // 1, month at 4, year at 8 and time at 13. The weekday before the comma is not checked.
        if (rest.size() == 25 && rest.substr(21) == " GMT" && rest[0] == ' ' && rest[3] == ' ' &&
            rest[7] == ' ' && rest[12] == ' ') {
            const auto day = digits(rest, 1, 2), year = digits(rest, 8, 4);
            const auto month = month_of(rest.substr(4, 3));
            if (!day || !year || !month || !read_time(rest, 13, parts)) return std::nullopt;
            parts.year = *year;
            parts.month = *month;
            parts.day = *day;
            return parts;
        }
        // The dashed form has a two-digit year, so it is 23 characters and its time starts at 11.
        if (rest.size() == 23 && rest.substr(19) == " GMT" && rest[0] == ' ' && rest[3] == '-' &&
            rest[7] == '-' && rest[10] == ' ') {
            const auto day = digits(rest, 1, 2), year = digits(rest, 8, 2);
            const auto month = month_of(rest.substr(4, 3));
            if (!day || !year || !month || !read_time(rest, 11, parts)) return std::nullopt;
            // 70 to 99 are of the 1900s, as mail and HTTP clients have read them since the form's time.
            parts.year = *year + (*year >= 70 ? 1900 : 2000);
            parts.month = *month;
            parts.day = *day;
            return parts;
        }
        return std::nullopt;
    }
    // The length is tested before any index is used, so short text such as "-5" is turned away
    // without reading past its end.
    if (text.size() != 24 || text[3] != ' ' || text[7] != ' ' || text[10] != ' ' || text[19] != ' ')
        return std::nullopt;
    const auto month = month_of(text.substr(4, 3));
    // This form pads a one-digit day with a space, which digits would refuse.
    const auto day = text[8] == ' ' ? digits(text, 9, 1) : digits(text, 8, 2);
    const auto year = digits(text, 20, 4);
    if (!day || !year || !month || !read_time(text, 11, parts)) return std::nullopt;
    parts.year = *year;
    parts.month = *month;
    parts.day = *day;
    return parts;
}

// The parts come from digits and cannot be negative, so upper bounds are enough for the time.
// Second 60 is let through for a leap second.
bool plausible(const date_parts& parts) {
    return parts.month >= 1 && parts.month <= 12 && parts.day >= 1 && parts.day <= 31 && parts.hour <= 23 &&
           parts.minute <= 59 && parts.second <= 60;
}

}  // namespace

std::optional<std::uint32_t> read_retry_after(std::string_view value, std::int64_t now_seconds) {
    value = trimmed(value);
    if (value.empty()) return std::nullopt;
    if (is_digit(value.front())) return seconds_of(value);
    const std::optional<date_parts> parts = read_date(value);
    if (!parts || !plausible(*parts)) return std::nullopt;
    // 6 November 1994 08:49:37 is 9,075 * 86,400 + 31,777 = 784,111,777; with now at 784,111,747
    // the wait is 30 seconds.
    const std::int64_t then = days_from_civil(parts->year, parts->month, parts->day) * 86'400 +
                              parts->hour * 3'600 + parts->minute * 60 + parts->second;
    // Must come before the cast below, where a negative difference would turn into a huge wait.
    if (then <= now_seconds) return std::nullopt;
    return static_cast<std::uint32_t>(std::min<std::int64_t>(then - now_seconds, UINT32_MAX));
}

std::optional<std::uint32_t> read_retry_after(std::string_view value) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return read_retry_after(value, std::chrono::duration_cast<std::chrono::seconds>(now).count());
}
