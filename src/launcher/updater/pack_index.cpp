#include "launcher/updater/pack_index.h"

#include <cstring>
#include <vector>

#include "common/files.h"
#include "common/sha256.h"

namespace {

constexpr std::size_t header_size = 20;
constexpr std::size_t entry_size = 24;
constexpr std::uint32_t most_sheets = 99999;

std::uint64_t little_endian(const unsigned char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

}  // namespace

pack_index read_pack_index(const std::filesystem::path& pack_path) {
    unique_file pack(open_file(pack_path, "rb"));
    if (!pack) return {};

    unsigned char header[header_size];
    if (std::fread(header, 1, header_size, pack.get()) != header_size) return {};
    if (std::memcmp(header, "TPAK", 4) != 0) return {};
    const auto count = static_cast<std::uint32_t>(little_endian(header + 8, 4));
    if (count > most_sheets) return {};

    std::vector<unsigned char> table(std::size_t{count} * entry_size);
    if (!table.empty() && std::fread(table.data(), 1, table.size(), pack.get()) != table.size()) {
        return {};
    }

    pack_index index;
    for (std::uint32_t i = 0; i < count; ++i) {
        const unsigned char* entry = table.data() + std::size_t{i} * entry_size;
        pack_sheet sheet{little_endian(entry + 16, 8), little_endian(entry + 12, 4)};
        std::string digest = file_range_sha256(pack.get(), sheet.offset, sheet.size);
        if (!digest.empty()) index[std::move(digest)] = sheet;
    }
    return index;
}
