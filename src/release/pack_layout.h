#pragma once
// The head of the pictures pack "pictures.tpak", written down once for everything that reads or
// writes it: the updater, torvale-pack and torvale-release, and the tests. A 20-byte header
// ("TPAK", a format number, the sheet count, eight unused bytes) and a table of 24-byte entries
// (twelve unused bytes, the sheet's size as 32 bits, its offset as 64 bits), all little-endian,
// followed by the sheets. Header-only and portable, so the tools need nothing of the launcher.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

inline constexpr char pack_magic[4] = {'T', 'P', 'A', 'K'};
inline constexpr std::size_t pack_header_size = 20;
inline constexpr std::size_t pack_entry_size = 24;
inline constexpr std::size_t pack_entry_unused_size = 12;
inline constexpr std::uint32_t pack_max_sheets = 99999;  // the launcher refuses a larger table

// One entry of the table: where a sheet lies in the pack.
struct pack_sheet {
    std::uint64_t offset = 0;  // from the start of the pack
    std::uint64_t size = 0;    // stored as 32 bits
};

// Little-endian fields of `bytes` bytes.
inline void pack_put_le(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

inline std::uint64_t pack_get_le(const unsigned char* in, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | in[i];
    return value;
}

// Where the first sheet of a pack with `sheet_count` entries begins.
inline constexpr std::uint64_t pack_head_size(std::uint64_t sheet_count) {
    return pack_header_size + pack_entry_size * sheet_count;
}

// The 20-byte header.
inline std::string pack_header_bytes(std::uint32_t format, std::uint32_t sheet_count) {
    std::string header(pack_magic, sizeof pack_magic);
    pack_put_le(header, format, 4);
    pack_put_le(header, sheet_count, 4);
    pack_put_le(header, 0, 8);
    return header;
}

// The sheet count of a header of pack_header_size bytes; false when it does not begin with "TPAK".
inline bool read_pack_header(const unsigned char* header, std::uint32_t& sheet_count) {
    if (std::memcmp(header, pack_magic, sizeof pack_magic) != 0) return false;
    sheet_count = static_cast<std::uint32_t>(pack_get_le(header + 8, 4));
    return true;
}

// One 24-byte table entry. The launcher never reads the first twelve bytes: `unused` fills them,
// cut or padded with zero bytes to twelve.
inline std::string pack_entry_bytes(const pack_sheet& sheet, std::string_view unused = {}) {
    std::string entry(unused.substr(0, pack_entry_unused_size));
    entry.resize(pack_entry_unused_size, '\0');
    pack_put_le(entry, sheet.size, 4);
    pack_put_le(entry, sheet.offset, 8);
    return entry;
}

// The sheet of a table entry of pack_entry_size bytes.
inline pack_sheet read_pack_entry(const unsigned char* entry) {
    return {pack_get_le(entry + 16, 8), pack_get_le(entry + 12, 4)};
}
