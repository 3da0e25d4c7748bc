/*
 * Keeps a fetched site text on disk with its address, validators and date, so that a later run can
 * ask for it only if it changed. fetch_site_text reads the kept copy, asks with its validators
 * where they can be relied on, and returns the kept body or a fresh one; storing a fresh one is a
 * separate call to keep_site_text. The file is a heading, five lines in a set order and the body,
 * whose digest stands in the last of those lines. read_kept checks that digest, while
 * open_kept_body only hands it over.
 */
#include "launcher/updater/kept_text.h"

#include "common/files.h"
#include "common/log.h"
#include "common/sha256.h"
#include "release/launcher_names.h"

#include <array>
#include <charconv>

namespace {

// Both readers compare this exactly, so changing it makes every copy kept earlier count as none.
constexpr std::string_view heading = "torvale kept 1\n";

// A line break inside a value would shift the head's later lines when the file is read back.
bool one_line(std::string_view value) {
    return value.find_first_of("\r\n") == std::string_view::npos;
}

// The value of the line "<key> <value>" at the front of `text`, which then starts after it.
bool take_line(std::string_view& text, std::string_view key, std::string& value) {
    const std::size_t end = text.find('\n');
    // An empty value is valid: "etag " before the line break has exactly the key and its space. A
    // line that does not fit leaves `text` as it was.
    if (end == std::string_view::npos || end < key.size() + 1 || text.substr(0, key.size()) != key ||
        text[key.size()] != ' ')
        return false;
    value = std::string(text.substr(key.size() + 1, end - key.size() - 1));
    text.remove_prefix(end + 1);
    return true;
}

bool take_number(std::string_view text, int& number) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars stops at the first character it cannot use and would take "4x" as 4, so the
    // number must fill its whole field.
    return error == std::errc() && end == text.data() + text.size();
}

// Days since 1970-01-01 of a civil date (Howard Hinnant's algorithm).
std::int64_t days_from_civil(int year, int month, int day) {
    // The year is counted from March, which puts the leap day at its end; January and February
    // belong to the year before.
    year -= month <= 2;
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int of_era = year - era * 400;
    // Days since 1 March: for 6 November the month counts as 8, (153 * 8 + 2) / 5 is 245, and 5
    // more days make 250.
    const int of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int of_cycle = of_era * 365 + of_era / 4 - of_era / 100 + of_year;
    // 400 years have 146097 days, and 719468 days lie between 1 March of year 0 and 1970-01-01. 6
    // November 1994 gives 4 * 146097 + 144155 - 719468 = 9075.
    return std::int64_t{era} * 146097 + of_cycle - 719468;
}

}  // namespace

std::optional<std::int64_t> http_date_seconds(std::string_view text) {
    // "Sun, 06 Nov 1994 08:49:37 GMT": the one form a server may send today.
    static constexpr std::array<std::string_view, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The exact length comes first, since it keeps the fixed positions read below within the text.
    // The weekday's name is not compared.
    if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' ||
        text[16] != ' ' || text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT")
        return std::nullopt;
    int day = 0, year = 0, hour = 0, minute = 0, second = 0, month = 0;
    while (month < 12 && months[static_cast<std::size_t>(month)] != text.substr(8, 3)) ++month;
    // Second 60 is let through for a leap second.
    if (month == 12 || !take_number(text.substr(5, 2), day) || !take_number(text.substr(12, 4), year) ||
        !take_number(text.substr(17, 2), hour) || !take_number(text.substr(20, 2), minute) ||
        !take_number(text.substr(23, 2), second) || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 60)
        return std::nullopt;
    return days_from_civil(year, month + 1, day) * 86400 + hour * 3600 + minute * 60 + second;
}

std::optional<kept_text> read_kept(const std::filesystem::path& game_folder, std::string_view name) {
    std::string bytes;
    if (!read_whole_file(game_folder / name, bytes)) return std::nullopt;
    std::string_view text = bytes;
    if (!text.starts_with(heading)) return std::nullopt;
    text.remove_prefix(heading.size());
    kept_text kept;
    std::string digest;
    // The lines must come in the order write_kept puts them. Once the digest line is taken, `text`
    // is the body alone, so a body cut short or altered counts as no copy.
    if (!take_line(text, "address", kept.address) || !take_line(text, "etag", kept.held.etag) ||
        !take_line(text, "last-modified", kept.held.last_modified) || !take_line(text, "date", kept.date) ||
        !take_line(text, "digest", digest) || sha256_hex(text) != digest)
        return std::nullopt;
    kept.body = std::string(text);
    return kept;
}

kept_body open_kept_body(const std::filesystem::path& game_folder, std::string_view name) {
    kept_body kept{unique_file(open_file(game_folder / name, "rb")), {}};
    // The head's lines: the heading, then address, etag, last-modified, date and digest.
    std::string line;
    // Reading byte by byte leaves the file standing at the body's first byte after six lines,
    // without loading the body. If the file did not open, the loop is skipped and the result holds
    // no file.
    for (int lines = 0; kept.file && lines < 6;) {
        const int c = std::getc(kept.file.get());
        // The limit on a line's length stops a file that is no kept text from being read into
        // memory whole.
        if (c == EOF || line.size() > 4096) return {};
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        if (lines == 0 && line + '\n' != heading) return {};
        if (lines == 5) {
            // "digest " is 7 characters and a SHA-256 in hex is 64. The body is not compared with
            // it here.
            if (!line.starts_with("digest ") || line.size() != 7 + 64) return {};
            kept.sha256 = line.substr(7);
        }
        line.clear();
        ++lines;
    }
    return kept;
}

bool write_kept(const std::filesystem::path& game_folder, std::string_view name, const kept_text& text) {
    if (!one_line(text.address) || !one_line(text.held.etag) || !one_line(text.held.last_modified) ||
        !one_line(text.date))
        return false;
    const std::string bytes = std::string(heading) + "address " + text.address + "\netag " + text.held.etag +
                              "\nlast-modified " + text.held.last_modified + "\ndate " + text.date +
                              "\ndigest " + sha256_hex(text.body) + "\n" + text.body;
    const std::filesystem::path path = game_folder / name;
    return write_state_file(path, temporary_of(path), bytes);
}

validators worth_asking(const kept_text& kept, std::string_view address) {
    if (kept.address != address) return {};
    if (kept.held.last_modified.empty()) return validators{kept.held.etag, {}};
    const std::optional<std::int64_t> modified = http_date_seconds(kept.held.last_modified);
    const std::optional<std::int64_t> sent = http_date_seconds(kept.date);
    // Last-Modified counts whole seconds, so a text changed twice within one second keeps the same
    // value. Modified at :37 and sent at :38 asks for the whole text, without the etag too; sent
    // at :39, both validators are used.
    if (!modified || !sent || *sent - *modified < 2) return {};
    return kept.held;
}

site_text fetch_site_text(const std::string& address, const std::filesystem::path& game_folder,
                          std::string_view name, std::uint64_t most_bytes) {
    std::optional<kept_text> kept = read_kept(game_folder, name);
    const validators ask = kept ? worth_asking(*kept, address) : validators{};
    changed_text answer;
    site_text text;
    // A failed fetch returns an empty text with no fresh address, which keep_site_text takes as
    // nothing to store.
    if (!fetch_text_if_changed(address, ask, most_bytes, answer)) return text;
    // Validators are sent only from a kept copy, so this answer speaks of the body read above.
    if (answer.not_modified) {
        text.body = std::move(kept->body);
        text.reused = true;
        return text;
    }
    // Copied, not moved: the same body goes into `fresh` below, for keep_site_text to write.
    text.body = answer.body;
    text.content_type = std::move(answer.content_type);
    text.fresh = kept_text{address, std::move(answer.held), std::move(answer.date), std::move(answer.body)};
    return text;
}

void keep_site_text(const std::filesystem::path& game_folder, std::string_view name, const site_text& text) {
    // A reused body is on disk already, and an empty one leaves the earlier copy in place.
    if (text.reused || text.fresh.address.empty() || text.body.empty()) return;
    if (!write_kept(game_folder, name, text.fresh))
        log_line("update: a copy of " + std::string(name) + " could not be kept for the next run");
}
