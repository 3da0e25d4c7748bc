#pragma once
// Reads back a manifest torvale-release wrote, to publish its release again.

#include "release/manifest_writer.h"

#include <string>

// False with `problem` set when `body` is not a manifest whose entries can be written again as they
// are (a name, a digest and a size for each file; offsets, sizes and digests for each sheet).
bool read_manifest_content(const std::string& body, manifest_content& content, std::string& problem);
