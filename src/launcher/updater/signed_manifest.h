#pragma once
// A release manifest taken only when signed by a trusted key. The highest serial this player has
// accepted is kept in the game folder ("manifest.serial"), beside the files it vouched for: an
// older signed manifest replayed by the site is then refused, and the record goes with the game
// folder it describes (removing the game removes it; torvale-sync checks against the folder it syncs).

#include "common/json.h"
#include "common/signature.h"
#include "launcher/updater/retry.h"
#include "release/manifest_signature.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// No keys (nullopt): manifests are taken unsigned, and no signature is ever asked for. A list,
// even an empty one: only a manifest signed by one of its keys is taken.
using release_keys = std::optional<std::vector<p256_public_key>>;

struct manifest_fetch {
    enum outcome {
        taken,     // `manifest` holds it
        none,      // nothing came, or what came was no manifest
        refused,   // a manifest came but its signature, serial or expiry is not good enough
        web_page,  // a web page came instead: a network asking the player to sign in (a captive portal)
    };
    outcome result = none;
    refusal_kind refusal = refusal_kind::none;  // refused: of which kind
};

// Every fetch goes through `retry`. A signature the server failed to send (a busy or broken
// server, a transfer that broke off) leaves the run without a manifest, as a site that could not
// be reached does: it says nothing of the release. "releases/manifest.json", and with keys also
// "releases/manifest.json.sig" and the rule of check_signed_manifest against lowest_acceptable_serial,
// whose record an accepted manifest raises. A signature that does not verify is asked for once more
// from the history ("releases/manifests/<serial>.json.sig" of the manifest's serial), which a cache
// cannot hold for another manifest. Unless taken, last_failure says why: the fetch's reason, that
// what came was no manifest, or "refused: " and the rule's sentence.
manifest_fetch fetch_trusted_manifest(const std::string& site_base_url, const release_keys& keys,
                                      const std::filesystem::path& game_folder, std::uint64_t serial_floor,
                                      json_value& manifest, retry_rule& retry);

// The highest serial accepted in this game folder, read with any blanks around it; nothing when
// there is no record or it cannot be read.
std::optional<std::uint64_t> accepted_serial(const std::filesystem::path& game_folder);

// The lowest serial a manifest may carry here: the higher of the launcher's built-in floor (the
// newest release when it was built) and the folder's record. A new install, or a record lost or
// damaged, stands at the floor, so an old signed manifest cannot be replayed to it.
std::uint64_t lowest_acceptable_serial(const std::filesystem::path& game_folder, std::uint64_t floor);
