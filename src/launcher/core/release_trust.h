#pragma once
// The keys this launcher trusts to sign its releases, fixed at start-up before any thread starts
// and only read afterwards.

#include "common/signature.h"

#include <optional>
#include <string_view>
#include <vector>

// nullopt: the launcher carries no keys and takes manifests unsigned.
extern std::optional<std::vector<p256_public_key>> trusted_release_keys;

// From the built-in PEM texts. Any text at all makes signatures required: one that cannot be read
// adds no key, so it can only make the launcher refuse more, never accept an unsigned manifest.
void set_trusted_release_keys(const std::vector<std::string_view>& pems);
