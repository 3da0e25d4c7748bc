#pragma once
// The local pictures pack as the updater sees it: where in "pictures.tpak" the bytes with a given
// digest lie. Keyed by the digest of the bytes actually on disk, so a damaged sheet matches
// nothing and a sheet that moved inside the pack is still found.

#include "common/files.h"
#include "release/pack_layout.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

using pack_index = std::map<std::string, pack_sheet>;

// Empty when the pack is missing, is not a "TPAK" file, claims more than 99999 sheets or has a
// short table. Of two sheets with the same bytes the later one in the table is kept.
pack_index read_pack_index(const std::filesystem::path& pack_path);

// An index with the identity of the pack file it was read from, so that a later step of the same
// run can use it instead of reading the pack again.
struct kept_pack_index {
    pack_index index;
    std::optional<file_stamp> stamp;  // none: the pack could not be opened or stamped
};

// Reads the index, stamping the pack first: a pack that changes while it is read then no longer
// matches the stamp.
kept_pack_index keep_pack_index(const std::filesystem::path& pack_path);

// The index of the pack as it stands now: the kept one while the pack is still the file it was
// read from, else read afresh.
pack_index current_pack_index(const std::filesystem::path& pack_path, kept_pack_index kept);

// The entries of the table worth digesting, in table order: those that lie inside the pack, while
// their sizes add up to no more than the pack's own size. Sheets of a sound pack never overlap, so
// they all fit; a damaged or hostile table (thousands of entries over the whole file) costs at most
// one more reading of the file instead of one per entry.
std::vector<pack_sheet> sheets_worth_reading(const std::vector<pack_sheet>& listed, std::uint64_t pack_size);
