#pragma once
// A release manifest taken only when signed by a trusted key. The highest serial this player has
// accepted is kept in the game folder ("manifest.serial"), beside the files it vouched for: an
// older signed manifest replayed by the site is then refused, and the record goes with the game
// folder it describes (removing the game removes it; torvale-sync checks against the folder it syncs).

#include "common/json.h"
#include "common/signature.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// No keys (nullopt): manifests are taken unsigned, and no signature is ever asked for. A list,
// even an empty one: only a manifest signed by one of its keys is taken.
using release_keys = std::optional<std::vector<p256_public_key>>;

inline constexpr char serial_file_name[] = "manifest.serial";

// fetch_manifest, and with keys also "releases/manifest.json.sig" and the rule of
// check_signed_manifest against the serial kept in `game_folder`, which an accepted manifest
// raises. On false `refusal` says why a manifest that came was refused ("" when none came).
bool fetch_trusted_manifest(const std::string& site_base_url, const release_keys& keys,
                            const std::filesystem::path& game_folder, json_value& manifest,
                            std::string& refusal);

// Why fetch_trusted_manifest gave no manifest, for the log: its `refusal`, else why the fetch
// failed, else that what came was no manifest. Call it on the thread that fetched.
std::string no_manifest_reason(const std::string& refusal);

// The highest serial accepted in this game folder; 0 when none was (or its record is unreadable).
std::uint64_t accepted_serial(const std::filesystem::path& game_folder);
