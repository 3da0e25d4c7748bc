#pragma once
// The pictures pack "pictures.tpak" as the publishing tools see it: the head the launcher reads
// (release/pack_layout.h) followed by the sheets, each starting where the one before it ends. The
// launcher only reads the head; these tools write it and check it.

#include "release/pack_layout.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct pack_table {
    std::uint64_t head = 0;          // header plus table: where the first sheet must begin
    std::vector<pack_sheet> sheets;  // in table order
};

// The head of a pack whose sheets have the given sizes, laid out one after the other right
// behind it. Bytes the launcher does not read carry a format number and each sheet's index.
std::string make_pack_head(const std::vector<std::uint32_t>& sheet_sizes);

// Reads the header and table from the start of `file`. On failure returns false and says why in
// `error`; on success `table` holds every entry (no layout check yet).
bool read_pack_table(std::FILE* file, pack_table& table, std::string& error);

// Checks what the launcher's sheet-by-sheet rebuild relies on: the first sheet begins right after
// the head, each next one where the previous ends, none is empty, and the last ends at the end of
// the file. Returns "" when the layout holds, else a sentence naming the first fault.
std::string check_pack_layout(const pack_table& table, std::uint64_t file_size);
