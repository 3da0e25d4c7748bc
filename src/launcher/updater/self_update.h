#pragma once
// The launcher keeps its own executable current: a newer published launcher is fetched beside the
// running one as E + ".new", and the window thread swaps it in and starts it.

#include "common/json.h"
#include "launcher/updater/manifest.h"
#include "launcher/updater/retry.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// The bound of a launcher download whose manifest entry lists no size.
inline constexpr std::uint64_t unlisted_launcher_cap = unlisted_size_cap;

// Whether the manifest publishes a launcher the self-update is to fetch: one is listed, it is not
// the running one (whose digest this reads), and this process has not failed to swap it in.
bool launcher_due(const json_value& manifest, const std::filesystem::path& launcher_path);

// Fetches the published launcher beside the running one as launcher_path + ".new", verified.
bool fetch_launcher(const std::string& site_base_url, const json_value& manifest,
                    const std::filesystem::path& launcher_path, retry_rule& retry);

// Checks that `launcher` + ".new" still has the digest `expected_sha256` the manifest listed (it
// lay on disk between the run's check and now: whatever was put there meanwhile is refused and
// deleted, and nothing moves), then moves `launcher` aside to ".old", its ".new" into its place
// and starts it with `start`. True
// when the new launcher runs; on any failure the previous launcher is put back under its own name
// (after a failed start that overwrites the new one) and the result is false, and the release that
// was waiting is not fetched again by this process: a launcher that cannot start would otherwise
// be fetched and tried on every run, and the game's files never brought up to date.
// Runs on the window thread while no update run is under way; the next run's thread starts after.
bool swap_launcher(const std::filesystem::path& launcher, std::string_view expected_sha256,
                   const std::function<bool(const std::filesystem::path&)>& start);

// Whether a launcher with this digest failed to be swapped in during this process's life.
bool launcher_release_refused(std::string_view sha256);
