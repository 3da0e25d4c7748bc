/*
 * Builds and reads the head of a pictures pack and checks that its sheets lie without gaps.
 * Writing needs the sheet sizes alone, so a head can be complete before any sheet is copied.
 * Reading takes two steps: read_pack_table rejects a malformed head, then check_pack_layout
 * compares the entries it found with the real file size.
 */
#include "pack/pack_format.h"

#include <array>

namespace {

constexpr std::uint32_t format_number = 1;

// The unused bytes of entry `index`: the index as 32 bits, for a person reading a dump.
std::string entry_label(std::size_t index) {
    std::string label;
    pack_put_le(label, index, 4);
    return label;
}

}  // namespace

std::string make_pack_head(const std::vector<std::uint32_t>& sheet_sizes) {
    std::string head = pack_header_bytes(format_number, static_cast<std::uint32_t>(sheet_sizes.size()));
    // Running offset: a head of H bytes and sheets of 100 and 50 bytes give offsets H and H + 100.
    std::uint64_t offset = pack_head_size(sheet_sizes.size());
    for (std::size_t i = 0; i < sheet_sizes.size(); ++i) {
        head += pack_entry_bytes({offset, sheet_sizes[i]}, entry_label(i));
        offset += sheet_sizes[i];
    }
    return head;
}

bool read_pack_table(std::FILE* file, pack_table& table, std::string& error) {
    // Cleared first, so a failed read leaves no entries from an earlier call.
    table = {};
    std::array<unsigned char, pack_header_size> header{};
    if (std::fread(header.data(), 1, header.size(), file) != header.size()) {
        error = "it is shorter than a pack header (20 bytes)";
        return false;
    }
    std::uint32_t count = 0;
    if (!read_pack_header(header.data(), count)) {
        error = "it does not begin with \"TPAK\"";
        return false;
    }
    // The count comes from the file, so it is bounded before it sizes the allocation below.
    if (count > pack_max_sheets) {
        error = "its table claims " + std::to_string(count) + " sheets; the launcher reads at most " +
                std::to_string(pack_max_sheets);
        return false;
    }
    std::vector<unsigned char> entries(std::size_t{count} * pack_entry_size);
    if (std::fread(entries.data(), 1, entries.size(), file) != entries.size()) {
        error = "its sheet table is cut short";
        return false;
    }
    table.head = pack_header_size + entries.size();
    table.sheets.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        table.sheets.push_back(read_pack_entry(entries.data() + i * pack_entry_size));
    return true;
}

std::string check_pack_layout(const pack_table& table, std::uint64_t file_size) {
    std::uint64_t end = table.head;
    for (std::size_t i = 0; i < table.sheets.size(); ++i) {
        const pack_sheet& sheet = table.sheets[i];
        const std::string which = "sheet " + std::to_string(i);
        if (sheet.offset != end)
            return which + " begins at byte " + std::to_string(sheet.offset) + " but must begin at byte " +
                   std::to_string(end) +
                   (i == 0 ? ", right after the head" : ", where the sheet before it ends");
        if (sheet.size == 0) return which + " is empty; the launcher cannot fetch an empty sheet by range";
        end += sheet.size;
        // Tested after each sheet, so the subtraction behind the loop cannot wrap. With a head of
        // 60 and sheets of 10 and 5, end reaches 75; a file of 77 then has 2 bytes left over.
        if (end > file_size) return which + " runs past the end of the file";
    }
    if (end != file_size)
        return "the file holds " + std::to_string(file_size - end) + " bytes after the last sheet";
    return "";
}
