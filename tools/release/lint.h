#pragma once
// Checks a published manifest for what the launcher would silently mishandle: it never reports a
// manifest error to the player, it skips, defaults, refetches or falls back instead.

#include <string>
#include <string_view>
#include <vector>

// One finding per line, each "where: what happens in the launcher", in document order. Empty when
// the manifest is clean.
std::vector<std::string> lint_manifest(std::string_view body);
