#pragma once
// The site's patches to its current manifest (release/manifest_patch.h): one from each of the
// history's few newest earlier manifests, under "releases/manifest-patches/<sha256 of that
// manifest>". Every publication (a release, a rollback, a refresh) rewrites them to lead to its own
// manifest and removes the rest, so none ever leads a player to an earlier release; a player
// further behind, or one whose patch is missing, fetches the whole manifest.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A patch is made from this many of the history's newest manifests before the current one: a
// weekly refresh with a release now and then, a few weeks of players who start now and then.
inline constexpr std::size_t manifest_patch_sources = 4;

// The patch that rebuilds `new_manifest` from `old_manifest`, zstd-compressed; "" when it cannot
// be made. Found line by line: an entry on a line of its own is copied or put whole.
std::string write_manifest_patch(std::string_view old_manifest, std::string_view new_manifest);

struct manifest_patch_plan {
    std::uint64_t from_serial = 0;  // the history entry it starts from
    std::string from_sha256;        // that entry's digest: the patch's name
    std::string patch;
};

// The patches to `manifest` (of serial `serial`) from the newest history entries below that serial
// under `releases`: those that are at most half the manifest (a patch near its size spares a player
// nothing), at most manifest_patch_sources of them.
std::vector<manifest_patch_plan> plan_manifest_patches(const std::filesystem::path& releases,
                                                       std::string_view manifest, std::uint64_t serial);

// Makes "manifest-patches/" under `releases` hold exactly the plan's patches: a patch already
// there with the same bytes stays as it lies (an upload tool sends only what changed), every other
// file there goes. Returns "" or why not.
std::string place_manifest_patches(const std::filesystem::path& releases,
                                   const std::vector<manifest_patch_plan>& plan);

// "manifest patches: from serial N, 1234 bytes; ...", or that there is none, for a publication's
// report.
std::string manifest_patches_line(const std::vector<manifest_patch_plan>& plan, std::size_t manifest_size);

// The files under "manifest-patches/" that start from none of `sources` (history manifests'
// digests): a publication wrote each for an entry prune then removed.
std::vector<std::filesystem::path> manifest_patches_without_source(const std::filesystem::path& releases,
                                                                   const std::vector<std::string>& sources);
