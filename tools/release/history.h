#pragma once
// Going back to an earlier release, and clearing what no kept release names. Every publication
// keeps its manifest and signature under "releases/manifests/<serial>.json" (and ".json.sig").

#include "common/signature.h"
#include "release/site_lock.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct rollback_input {
    std::filesystem::path site_folder;
    std::uint64_t to_serial = 0;     // the history entry to publish again; 0: the current release (refresh)
    std::filesystem::path key;       // the private key to sign with
    std::uint64_t expires_days = 0;  // the new manifest expires this many days after publication
    std::vector<p256_public_key> trusted{};  // keys besides the signing key's own half that may have signed
    std::int64_t clock = 0;                  // seconds since 1970; 0: the system's clock
    std::function<void(const std::string& warning)> warn{};
    std::function<void(const std::string& line)> report{};  // what was (or would be) published
    std::filesystem::path notes{};                          // patch notes to publish with it; empty: kept
    bool dry_run = false;                                   // judge everything, write nothing
    std::chrono::milliseconds lock_wait = site_lock_wait;
};

// Verifies the current manifest's signature and publishes the same release again under a new serial
// with a new expiry, nothing else changed: a player on it fetches only the manifest pair. Returns
// every problem (empty on success); on one the site is as it was.
std::vector<std::string> refresh_release(const rollback_input& input);

// Verifies the history entry's signature, then publishes its files again under a new, higher
// serial, signed, with the launcher the site names now: players refuse a lower serial, and an older
// launcher is never brought back. Returns every problem (empty on success); on one the site is as it was.
std::vector<std::string> roll_back(const rollback_input& input);

// The serials of the history entries under `releases`, newest first.
std::vector<std::uint64_t> history_serials(const std::filesystem::path& releases);

// Keeps the `keep` newest history entries, the current manifest and its own history entry, and
// removes every stored file and history entry none of them names; `removed` is told each removed
// path. An entry above the current serial (a publication that did not finish, a rollback's
// predecessor) is named to `warn`: counted among the newest, it would otherwise push out the
// current one. Returns every problem. With `dry_run` nothing is removed: `removed` is told what
// would be.
std::vector<std::string> prune_site(const std::filesystem::path& site_folder, std::size_t keep,
                                    const std::function<void(const std::filesystem::path&)>& removed,
                                    const std::function<void(const std::string& warning)>& warn = {},
                                    bool dry_run = false,
                                    std::chrono::milliseconds lock_wait = site_lock_wait);

// One line per history entry, newest first: serial, version, date published, expiry and the key
// that signed it, the current one marked.
std::vector<std::string> history_lines(const std::filesystem::path& site_folder);
