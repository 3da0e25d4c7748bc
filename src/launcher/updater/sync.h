#pragma once
// Makes the game's files match the release manifest, switching the release whole: every listed
// file is checked against its digest, each one that differs is fetched into name + ".new" and
// verified while it arrives, the pictures pack is made beside the old one the same way, and only
// when every new file is proven are they all moved into place in one short step. A run that
// fails leaves the installed release as it was and keeps the proven ".new" files for the next
// run. Files the manifest does not list are never touched, but for leftover ".new" files.

#include "common/http.h"
#include "common/json.h"
#include "launcher/updater/retry.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

enum class sync_end {
    current,       // every listed file and the pack are in place
    files_failed,  // a file could not be fetched or proven, or could not be replaced
    no_space,      // the new files do not fit on the game folder's volume
    in_use,        // a file to replace is held by another program
    waiting        // the gate held the fetches back: nothing was fetched or moved
};

// One file the run fetched: the road it came by ("patch", "chunks", "whole") and the bytes that
// road received, its index or failed patch included.
struct fetched_file {
    std::string name;
    std::string road;
    std::uint64_t bytes = 0;
};

struct sync_result {
    sync_end end = sync_end::files_failed;
    std::uint64_t space_short = 0;      // no_space: how many more bytes the volume must free
    std::string volume;                 // no_space: the volume, as volume_name gives it
    std::string busy_file;              // in_use: the name of the file held
    std::uint64_t waiting_bytes = 0;    // waiting: the bytes the fetches would have taken
    std::uint64_t bytes_fetched = 0;    // every byte received, indexes and refused bodies included
    std::uint64_t bytes_replaced = 0;   // the listed sizes of the files and pack fetched
    std::vector<fetched_file> fetched;  // the game's files fetched (not the pack), in order
};

// How the run learns what the game folder holds.
enum class check_depth {
    trust_record,  // files the record of proven files still vouches for are not read
    every_byte,    // every file is read and proven, whatever the record says (a repair)
};

// Says, once the check has planned the fetches, whether they may start: given the bytes they
// take. Empty: they always may.
using fetch_gate = std::function<bool(std::uint64_t bytes)>;

// Brings the game folder to the manifest's release. Reports each step, and the bytes received
// during downloads at most every 100 ms, through `callback` (may be empty). Every fetch goes
// through `retry`: a game file's road, a chunk index, a range of the pictures pack.
sync_result sync_game_files(const std::string& site_base_url, const json_value& manifest,
                            const std::filesystem::path& game_folder, progress_callback callback,
                            retry_rule& retry, check_depth depth = check_depth::trust_record,
                            const fetch_gate& gate = {});
