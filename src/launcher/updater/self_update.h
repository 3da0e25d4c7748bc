#pragma once
// The launcher keeps its own executable current: a newer published launcher is fetched beside the
// running one as E + ".new", and the window thread swaps it in and starts it.

#include "common/json.h"

#include <filesystem>
#include <functional>
#include <string>

// True when a verified new launcher now lies at launcher_path + ".new"; false when the manifest
// publishes none, the running one is current, or the download failed or did not verify.
bool self_update(const std::string& site_base_url, const json_value& manifest,
                 const std::filesystem::path& launcher_path);

// Moves `launcher` aside to ".old", its ".new" into its place and starts it with `start`. True
// when the new launcher runs; on any failure the previous launcher is put back under its own name
// (after a failed start that overwrites the new one) and the result is false.
bool swap_launcher(const std::filesystem::path& launcher,
                   const std::function<bool(const std::filesystem::path&)>& start);
