#pragma once
// A release costs a player its change, manifest included: the site keeps patches to its manifest
// from its few earlier ones (release/manifest_patch.h), and a player who kept one asks for the
// patch from it instead of the whole manifest.

#include "launcher/updater/kept_text.h"
#include "launcher/updater/retry.h"

#include <filesystem>
#include <string>

// The site's manifest made from the copy this game folder kept and the site's patch from it,
// "releases/manifest-patches/<digest of the kept copy>": to be proven by its signature like a
// fetched one, and kept (without validators: it never came from the manifest's address) once it is.
// Nothing (an empty body) when no copy is kept, the site has no patch from it, or the patch does
// not apply; the log says which, and the caller fetches the whole manifest.
site_text manifest_from_patch(const std::string& site_base_url, const std::filesystem::path& game_folder,
                              retry_rule& retry);
