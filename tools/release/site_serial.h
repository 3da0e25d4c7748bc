#pragma once
// The serial of the next publication to a site: it must be higher than every serial a player may
// have accepted from that site, or the player refuses every later release.

#include "common/signature.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct serial_choice {
    bool possible = false;
    std::uint64_t serial = 0;
    std::string warning;  // why the site's manifest did not count, when it did not
    std::string problem;  // why no serial can follow, when none can
};

// The next serial for the site whose current manifest (and its ".sig" beside it) lies at
// `manifest`: one more than the highest serial that can be proven, but never behind `now`, the
// clock in seconds. Without `keys` any readable serial counts (nothing is signed); with keys only
// a manifest one of them verifies does, whatever its expiry: its serial may have been accepted.
// No serial follows the highest a launcher reads (2^53 - 1).
serial_choice next_serial(const std::filesystem::path& manifest, const std::vector<p256_public_key>& keys,
                          std::int64_t now);
