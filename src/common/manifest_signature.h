#pragma once
// A signed release manifest: the signature file published beside it, and the one rule by which
// the launcher, torvale-sync and torvale-release lint accept it.
//
// The signature file is three lines of ASCII, each ending in a line feed:
//   torvale-signature 1
//   key <the signer's key id: 64 lower-case hex, see key_id>
//   ecdsa-p256-sha256 <base64 of the DER ECDSA signature of the manifest's exact bytes>

#include "common/json.h"
#include "common/signature.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct signature_file {
    std::string key_id;
    p256_signature signature{};
};

std::string signature_file_text(const signature_file& file);

// False unless `text` is exactly the three lines above (a CR before a line feed is allowed).
bool read_signature_file(std::string_view text, signature_file& file);

// The signature file for `body`; empty when the platform cannot sign with the key.
std::string sign_manifest(std::string_view body, const p256_private_key& key);

struct manifest_verdict {
    bool accepted = false;
    std::string refusal;       // one sentence for the diagnostics when refused
    std::uint64_t serial = 0;  // the manifest's serial once its signature has been verified
};

// Accepts `body` when one of `keys` verifies its signature, its "serial" is a whole number not
// below `lowest_serial`, and its "expires" (seconds since 1970, UTC), if any, lies after `now`.
// A negative `now` leaves the expiry unchecked.
manifest_verdict check_signed_manifest(std::string_view body, std::string_view signature_text,
                                       const std::vector<p256_public_key>& keys, std::uint64_t lowest_serial,
                                       std::int64_t now);

// A member that should hold a whole number below 2^53 ("serial", "expires"): absent (missing or
// null), malformed (any other kind, a fraction, a negative or too large number) or whole.
enum class number_state {
    absent,
    malformed,
    whole
};
number_state manifest_number(const json_value& manifest, const char* name, std::uint64_t& number);

// Seconds since 1970, UTC, by the system's clock.
std::int64_t seconds_now();
