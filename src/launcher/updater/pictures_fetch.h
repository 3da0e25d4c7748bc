#pragma once
// The pictures pack "pictures.tpak", second step: made beside the old one by the chunk road's
// assembler, its table read as parts with fixed cut points: the published head, the sheets already
// on disk and byte ranges of the published pack, with the whole pack as the fallback.

#include "common/http.h"
#include "common/json.h"
#include "launcher/updater/pack_index.h"
#include "launcher/updater/retry.h"

#include <filesystem>
#include <string>

// Makes the published pack at "pictures.tpak.new", proven and on disk, for the commit that moves it
// into place; true when it is there. `checked` is the check's index, used while the pack is
// unchanged. Every request goes through `retry`; a range that broke off goes on from the bytes
// that arrived, which the digest of the whole pack proves. On false last_failure says why the
// last attempt failed.
bool stage_pictures(const std::string& site_base_url, const json_value& pictures,
                    const std::filesystem::path& game_folder, kept_pack_index checked, retry_rule& retry);
