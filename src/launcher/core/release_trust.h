#pragma once
// What this launcher trusts of its releases, fixed at start-up before any thread starts and only
// read afterwards: the keys that must sign the manifest, and the lowest serial it takes.

#include "common/signature.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// nullopt: the launcher carries no keys and takes manifests unsigned.
extern std::optional<std::vector<p256_public_key>> trusted_release_keys;

// With keys: no manifest below this serial is taken, whatever the game folder's record says.
extern std::uint64_t release_serial_floor;

// From the built-in PEM texts. Any text at all makes signatures required: one that cannot be read
// adds no key, so it can only make the launcher refuse more, never accept an unsigned manifest.
void set_trusted_release_keys(const std::vector<std::string_view>& pems);

// From the built-in floor record ("torvale-serial-floor:N"); 0 when it holds none.
void set_release_serial_floor(std::string_view record);

// What this build checks of a release, in one line for "--version" and the log's start line.
std::string release_check_text();
