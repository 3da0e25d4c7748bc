#pragma once
// What a site folder holds now, as the tools judge it before they change it: the release it
// serves, whether that can be proven, and whether the folder given is a site at all.

#include "common/signature.h"
#include "release/manifest_writer.h"

#include <filesystem>
#include <string>
#include <vector>

struct site_release {
    bool present = false;   // "play/releases/manifest.json" exists
    bool verified = false;  // it reads; with keys, one of them also verifies its signature
    std::string refusal;    // why it is not verified, when present
    std::string signer;     // the key id its signature file names; empty: unsigned
    manifest_content content;
};

// Reads the release the site under `releases` serves. With `keys` it is verified as the serial is
// (its expiry does not matter); without, a manifest that reads counts as it stands.
site_release read_site_release(const std::filesystem::path& releases,
                               const std::vector<p256_public_key>& keys);

// Why `site` cannot be a site folder given to the tools: it is the "play" folder of a site, or lies
// inside one (every file would land a level too deep, and a new site would be started there).
// "" when it can.
std::string play_folder_problem(const std::filesystem::path& site);

// "2026-12-14 18:30 UTC" for seconds since 1970.
std::string utc_date(std::uint64_t seconds);
