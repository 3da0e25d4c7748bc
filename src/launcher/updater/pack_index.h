#pragma once
// The local pictures pack as the updater sees it: where in "pictures.tpak" the bytes with a given
// digest lie. Keyed by the digest of the bytes actually on disk, so a damaged sheet matches
// nothing and a sheet that moved inside the pack is still found.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

struct pack_sheet {
    std::uint64_t offset = 0;  // from the start of the local pack
    std::uint64_t size = 0;
};

using pack_index = std::map<std::string, pack_sheet>;

// Empty when the pack is missing, is not a "TPAK" file, claims more than 99999 sheets or has a
// short table. Of two sheets with the same bytes the later one in the table is kept.
pack_index read_pack_index(const std::filesystem::path& pack_path);
