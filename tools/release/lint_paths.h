#pragma once
// What the linter follows on disk beside a manifest.

#include <string>

// A path the tool can follow without leaving the releases folder: relative, no ".." and no "://".
bool local_path(const std::string& path);
