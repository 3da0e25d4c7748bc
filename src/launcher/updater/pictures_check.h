#pragma once
// The pictures pack "pictures.tpak", first step: whether it is due in this run. Its digest file
// "pictures.sha256" spares reading the pack when it already vouches for the published one.

#include "common/http.h"
#include "common/json.h"
#include "launcher/updater/pack_index.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Writes the digest text, without a line end, to game_folder + "pictures.sha256"; does nothing
// when the file cannot be opened.
void write_pictures_digest(const std::filesystem::path& game_folder, std::string_view digest);

// The published pack's size: where its last sheet ends; unknown_size without a complete sheet list.
std::uint64_t listed_pack_size(const json_value& pictures);

// What a run must do for a pack that is due.
struct pictures_due {
    bool staged = false;   // a proven "pictures.tpak.new" from an earlier run waits; nothing to fetch
    kept_pack_index kept;  // otherwise the local pack's index, for the rebuild
};

// Whether the pack is due in this run. It reports "Looking at your pictures", then either finds
// the new pack already proven at "pictures.tpak.new" or reads the index of the local pack and
// adds the bytes the fetch expects to receive to progress.total. `pictures` is the manifest's
// "windows"."pictures" value. `local_digest` is the local pack's digest when the caller knows it;
// "" leaves it to the digest file, or to reading the pack.
std::optional<pictures_due> check_pictures(const json_value& pictures,
                                           const std::filesystem::path& game_folder,
                                           progress_record& progress, const std::string& local_digest);
