#pragma once
// Putting a new manifest and its signature on the site. A launcher with keys refuses a manifest
// whose signature file is of another one, so whatever fails the site must end up holding the old
// pair or the new pair, never one of each.

#include <cstdint>
#include <filesystem>
#include <string>

struct manifest_pair {
    std::string manifest;
    std::string signature;  // empty: an unsigned release, which takes away an older signature
};

// Writes both under temporary names beside their places (flushed to the disk) and only then moves
// them in, the signature first; if the manifest cannot follow, the old signature is put back.
// Returns "" on success, else why nothing was published.
std::string place_manifest_pair(const std::filesystem::path& releases, const manifest_pair& pair);

// Keeps the pair as "manifests/<serial>.json" and ".json.sig" under `releases`, the history a
// rollback publishes from again. Returns "" on success, else why not.
std::string keep_in_history(const std::filesystem::path& releases, std::uint64_t serial,
                            const manifest_pair& pair);

// The history entry of `serial`: its manifest's path (the signature lies beside it with ".sig").
std::filesystem::path history_manifest(const std::filesystem::path& releases, std::uint64_t serial);
