/*
 * Remembers the digests of files proven earlier, each with the file's mark at that time, so an
 * unchanged file need not be read again. load passes the stored text to parse, which accepts it
 * whole or returns an empty record; vouched then answers from the entries, prove, forget and
 * keep_only change them, and save writes them back through text. text and parse_entry share one
 * field order and must change together. Doubt ends in an empty answer, which costs a new reading
 * of the file and not a wrong digest.
 */
#include "launcher/updater/proven_record.h"

#include "common/files.h"
#include "common/sha256.h"
#include "release/launcher_names.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace {

// The first line; a record of another format or platform is not read further.
std::string heading() {
    return std::string("torvale proven files 1 ") + file_mark_kind;
}

// Takes a number and the one space after it: "12 34 x" gives 12 and leaves "34 x". A sign, an
// overflow or a missing space fails and leaves the text as it was.
bool take_number(std::string_view& text, std::uint64_t& number) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end == text.data() + text.size() || *end != ' ') return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
    return true;
}

// Upper case is refused, so a digest has one spelling in the record.
bool is_digest(std::string_view text) {
    if (text.size() != 64) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// "<sha256> <size> <written> <changed> <volume> <number> <recorded> <name>": the name comes last,
// so any byte but a line end may be in it.
bool parse_entry(std::string_view line, std::string& name, proven_entry& entry) {
    // 64 digits and a space make 65; the length is tested first so that line[64] exists.
    if (line.size() < 65 || !is_digest(line.substr(0, 64)) || line[64] != ' ') return false;
    entry.sha256 = std::string(line.substr(0, 64));
    line.remove_prefix(65);
    file_mark& mark = entry.mark;
    if (!take_number(line, mark.size) || !take_number(line, mark.written) ||
        !take_number(line, mark.changed) || !take_number(line, mark.volume) ||
        !take_number(line, mark.number) || !take_number(line, entry.recorded))
        return false;
    name = std::string(line);
    return !name.empty();
}

// Only the volume and number identify the folder; its times change as files in it come and go.
std::string folder_line(const file_mark& folder) {
    return "folder " + std::to_string(folder.volume) + " " + std::to_string(folder.number);
}

// The views point into `text`, which must outlive them. A last line without its line end voids all
// the lines, and parse then finds too few.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) return {};  // cut short
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace

std::string proven_record::vouched(const std::string& name, const file_mark& mark,
                                   std::uint64_t resolution) const {
    const auto found = entries_.find(name);
    if (found == entries_.end() || !(found->second.mark == mark)) return {};
    const std::uint64_t latest = std::max(mark.written, mark.changed);
    // A file changed again within one clock step of its proof could still show the same mark, so
    // the proof must be at least `resolution` younger than the last change. With a resolution of
    // 100 and a proof recorded at 1000, a change at 900 is vouched for and one at 950 is not. The
    // first test also keeps the unsigned subtraction from wrapping.
    if (latest >= found->second.recorded || found->second.recorded - latest < resolution) return {};
    return found->second.sha256;
}

// `recorded` must be on the same clock and in the same units as the mark's times, because vouched
// subtracts one from the other.
void proven_record::prove(const std::string& name, const file_mark& mark, std::string sha256,
                          std::uint64_t recorded) {
    // A name with a line end cannot be written on one line; it is read at every start instead.
    if (name.empty() || name.find_first_of("\r\n") != std::string::npos || !is_digest(sha256)) return;
    entries_[name] = proven_entry{mark, std::move(sha256), recorded};
}

void proven_record::forget(const std::string& name) {
    entries_.erase(name);
}

void proven_record::keep_only(const std::set<std::string>& names) {
    std::erase_if(entries_, [&names](const auto& entry) { return names.count(entry.first) == 0; });
}

std::string proven_record::text(const file_mark& folder) const {
    std::string text = heading() + "\n" + folder_line(folder) + "\ncursor " + cursor_ + "\n";
    for (const auto& [name, entry] : entries_) {
        const file_mark& mark = entry.mark;
        text += entry.sha256 + " " + std::to_string(mark.size) + " " + std::to_string(mark.written) + " " +
                std::to_string(mark.changed) + " " + std::to_string(mark.volume) + " " +
                std::to_string(mark.number) + " " + std::to_string(entry.recorded) + " " + name + "\n";
    }
    // The digest of all that comes before it tells a record cut short or changed by hand.
    return text + "end " + sha256_hex(text) + "\n";
}

proven_record proven_record::parse(std::string_view text, const file_mark& folder) {
    const std::vector<std::string_view> lines = lines_of(text);
    // Heading, folder, cursor and end lines are the least a record has; four lines make a valid
    // record without entries.
    if (lines.size() < 4 || lines[0] != heading() || lines[1] != folder_line(folder) ||
        !lines[2].starts_with("cursor "))
        return {};
    const std::string_view last = lines.back();
    // Cuts the end line and its line end, leaving exactly the bytes text() hashed, including the
    // line end before "end".
    const std::string_view body = text.substr(0, text.size() - last.size() - 1);
    if (last != "end " + sha256_hex(body)) return {};
    proven_record record;
    record.cursor_ = std::string(lines[2].substr(7));
    // Starts after the three leading lines and stops before the end line. One bad entry drops the
    // whole record.
    for (std::size_t i = 3; i + 1 < lines.size(); ++i) {
        std::string name;
        proven_entry entry;
        if (!parse_entry(lines[i], name, entry)) return {};
        record.entries_[std::move(name)] = std::move(entry);
    }
    return record;
}

proven_record proven_record::load(const std::filesystem::path& game_folder) {
    file_mark folder;
    std::string text;
    if (!folder_mark(game_folder, folder) || !read_whole_file(game_folder / record_file_name, text))
        return {};
    return parse(text, folder);
}

// The folder's mark is taken afresh, so the record names the folder it is saved in. Without a mark
// nothing is written, as load could not match it.
bool proven_record::save(const std::filesystem::path& game_folder) const {
    file_mark folder;
    if (!folder_mark(game_folder, folder)) return false;
    const std::filesystem::path path = game_folder / record_file_name;
    return write_state_file(path, temporary_of(path), text(folder));
}
