#pragma once
// The public keys this launcher trusts to sign releases, as PEM texts, built in from
// TORVALE_RELEASE_KEYS (cmake/ReleaseKeys.cmake). Empty: the launcher takes unsigned manifests.

#include <string_view>
#include <vector>

std::vector<std::string_view> built_in_release_keys();
