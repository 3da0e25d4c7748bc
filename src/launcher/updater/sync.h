#pragma once
// Makes the game's files match the release manifest: every listed file is checked against its
// digest, each one that differs is fetched into name + ".new", verified while it arrives and moved
// into place, and the pictures pack is brought up to date. Files the manifest does not list are
// never touched.

#include "common/http.h"
#include "common/json.h"

#include <filesystem>
#include <string>

// True when every listed file and the pack are current at the end. Reports each step, and the
// bytes received during downloads at most every 100 ms, through `callback` (may be empty).
bool sync_game_files(const std::string& site_base_url, const json_value& manifest,
                     const std::filesystem::path& game_folder, progress_callback callback);
