#pragma once
// A changed file rebuilt from the player's copy and a published patch against it: the patch is
// fetched beside the file (no more than its listed size, proven by its digest) and decoded with
// the copy as its reference into the file's ".new", which is proven by the file's own digest.

#include "launcher/updater/manifest.h"

#include <filesystem>
#include <string>

// Where the patch waits while it is applied: "NAME.patch.new". Its name ends like a ".new" of a
// file not listed, so one a killed run left behind goes with the other leftovers.
std::filesystem::path patch_temporary_of(const std::filesystem::path& local);

// Fetches `patch` from `releases_url` and rebuilds `file` from `local` into `temporary`. True when
// `temporary` holds the file, proven and on disk; on false it is gone and last_failure says why.
// The fetched patch is removed either way.
bool fetch_by_patch(const std::string& releases_url, const file_entry& file, const patch_entry& patch,
                    const std::filesystem::path& local, const std::filesystem::path& temporary);
