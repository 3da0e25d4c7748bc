#pragma once
// What torvale-release can tell of a launcher executable from its bytes alone.

#include "common/signature.h"

#include <string_view>

// A PE image for x64: "MZ", the PE header where the DOS header's e_lfanew points, "PE\0\0" and
// the machine 0x8664. Anything else would fail on every player's computer as their launcher.
bool is_windows_x64_executable(std::string_view bytes);

// Whether the launcher was built with `key` among its release keys: the build embeds each key's
// PEM text, whose one-line base64 body is looked for.
bool carries_release_key(std::string_view launcher, const p256_public_key& key);
