#include "pack/pack_format.h"

#include <array>

namespace {

void put_le(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::uint64_t get_le(const unsigned char* in, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | in[i];
    return value;
}

constexpr std::uint32_t format_number = 1;

}  // namespace

std::string make_pack_head(const std::vector<std::uint32_t>& sheet_sizes) {
    std::string head = "TPAK";
    put_le(head, format_number, 4);
    put_le(head, sheet_sizes.size(), 4);
    put_le(head, 0, 8);
    std::uint64_t offset = pack_header_size + pack_entry_size * sheet_sizes.size();
    for (std::size_t i = 0; i < sheet_sizes.size(); ++i) {
        put_le(head, i, 4);
        put_le(head, 0, 8);
        put_le(head, sheet_sizes[i], 4);
        put_le(head, offset, 8);
        offset += sheet_sizes[i];
    }
    return head;
}

bool read_pack_table(std::FILE* file, pack_table& table, std::string& error) {
    table = {};
    std::array<unsigned char, pack_header_size> header{};
    if (std::fread(header.data(), 1, header.size(), file) != header.size()) {
        error = "it is shorter than a pack header (20 bytes)";
        return false;
    }
    if (header[0] != 'T' || header[1] != 'P' || header[2] != 'A' || header[3] != 'K') {
        error = "it does not begin with \"TPAK\"";
        return false;
    }
    const std::uint64_t count = get_le(header.data() + 8, 4);
    if (count > pack_max_sheets) {
        error = "its table claims " + std::to_string(count) + " sheets; the launcher reads at most " +
                std::to_string(pack_max_sheets);
        return false;
    }
    std::vector<unsigned char> entries(count * pack_entry_size);
    if (std::fread(entries.data(), 1, entries.size(), file) != entries.size()) {
        error = "its sheet table is cut short";
        return false;
    }
    table.head = pack_header_size + entries.size();
    table.sheets.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* entry = entries.data() + i * pack_entry_size;
        table.sheets.push_back({get_le(entry + 16, 8), static_cast<std::uint32_t>(get_le(entry + 12, 4))});
    }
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
        if (end > file_size) return which + " runs past the end of the file";
    }
    if (end != file_size)
        return "the file holds " + std::to_string(file_size - end) + " bytes after the last sheet";
    return "";
}
