#pragma once
// What a publication would change: told before anything is written, so a publisher sees the
// upload and the players' download it costs.

#include "release/manifest_writer.h"

#include <filesystem>
#include <string>
#include <vector>

// Lines for the publisher, comparing `next` with the manifest the site serves now under `releases`:
// the files added, changed and removed, the new bytes to upload, and what a player on the current
// release fetches.
std::vector<std::string> describe_release(const manifest_content& next,
                                          const std::filesystem::path& releases);
