#pragma once
// A changed file rebuilt from the player's copy and a published patch against it: the patch is
// fetched beside the file (no more than its listed size, proven by its digest) and decoded with
// the copy as its reference into the file's ".new", which is proven by the file's own digest.

#include "launcher/updater/manifest.h"
#include "launcher/updater/road_end.h"

#include <filesystem>
#include <string>

// Fetches `patch` from `releases_url` and rebuilds `file` from `local` into `temporary`: done when
// `temporary` holds the file, proven and on disk; otherwise it is gone and last_failure says why.
// The fetched patch is removed either way.
road_end fetch_by_patch(const std::string& releases_url, const file_entry& file, const patch_entry& patch,
                        const std::filesystem::path& local, const std::filesystem::path& temporary);
