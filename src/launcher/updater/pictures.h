#pragma once
// The pictures pack "pictures.tpak": checked through its digest file "pictures.sha256", and
// rebuilt from the published head, the sheets already on disk and byte ranges of the published
// pack, with the whole pack as the fallback. Two steps of the game file sync.

#include "common/http.h"
#include "common/json.h"
#include "launcher/updater/pack_index.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Writes the digest text, without a line end, to game_folder + "pictures.sha256"; does nothing
// when the file cannot be opened.
void write_pictures_digest(const std::filesystem::path& game_folder, std::string_view digest);

// Whether the pack is due in this run: then the index of the local pack, which the check reads to
// report "Looking at your pictures" and add the bytes the fetch expects to receive to
// progress.total. `pictures` is the manifest's "windows"."pictures" value.
std::optional<kept_pack_index> check_pictures(const json_value& pictures,
                                              const std::filesystem::path& game_folder,
                                              progress_record& progress);

// Brings "pictures.tpak" to the published pack; true when it is now on disk and
// "pictures.sha256" says so. `checked` is the check's index, used while the pack is unchanged.
bool fetch_pictures(const std::string& site_base_url, const json_value& pictures,
                    const std::filesystem::path& game_folder, progress_record& progress,
                    kept_pack_index checked);
