#pragma once
// The room a new launcher takes beside the running one while it waits for the swap.

#include "common/json.h"

#include <cstdint>
#include <filesystem>

// The bytes the run will write for a new launcher: the listed size of a published launcher the
// self-update will fetch, 0 when it will fetch none or the manifest lists no size.
std::uint64_t launcher_bytes_due(const json_value& manifest, const std::filesystem::path& launcher_path);
