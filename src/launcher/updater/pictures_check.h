#pragma once
// The pictures pack "pictures.tpak", first step: whether it is due in this run. Its digest file
// "pictures.sha256" spares reading the pack when it already vouches for the published one.

#include "common/http.h"
#include "common/json.h"
#include "launcher/updater/pack_index.h"

#include <filesystem>
#include <optional>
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
