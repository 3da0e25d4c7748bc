#pragma once
// The public keys this launcher trusts to sign releases, as PEM texts, built in from
// TORVALE_RELEASE_KEYS (cmake/ReleaseKeys.cmake). Empty: the launcher takes unsigned manifests.

#include <string_view>
#include <vector>

std::vector<std::string_view> built_in_release_keys();

// The serial floor built in from TORVALE_SERIAL_FLOOR, as the text the publishing tool reads
// from the executable (release/serial_floor.h).
extern const char built_in_serial_floor_record[];
