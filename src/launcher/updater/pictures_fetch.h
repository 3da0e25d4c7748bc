#pragma once
// The pictures pack "pictures.tpak", second step: rebuilt from the published head, the sheets
// already on disk and byte ranges of the published pack, with the whole pack as the fallback.

#include "common/http.h"
#include "common/json.h"
#include "launcher/updater/pack_index.h"

#include <filesystem>
#include <string>

// Brings "pictures.tpak" to the published pack; true when it is now on disk and
// "pictures.sha256" says so. `checked` is the check's index, used while the pack is unchanged.
bool fetch_pictures(const std::string& site_base_url, const json_value& pictures,
                    const std::filesystem::path& game_folder, progress_record& progress,
                    kept_pack_index checked);
