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

// A signature file is some 150 bytes; the launcher takes no more than this of one, so a site cannot
// make each of its fetches bring megabytes.
inline constexpr std::uint64_t signature_file_max_bytes = 4'096;

struct signature_file {
    std::string key_id;
    p256_signature signature{};
};

std::string signature_file_text(const signature_file& file);

// False unless `text` is exactly the three lines above (a CR before a line feed is allowed).
bool read_signature_file(std::string_view text, signature_file& file);

// The signature file for `body`; empty when the platform cannot sign with the key.
std::string sign_manifest(std::string_view body, const p256_private_key& key);

// Why a signed manifest was refused, in the kinds a player is told apart: a player whose clock is
// wrong must learn that, not that the site is broken.
enum class refusal_kind {
    none,
    signature,  // no good signature by a trusted key, or a signed manifest without serial or expiry
    rollback,   // older than a release already taken here
    expired,    // its expiry has passed
    clock,      // this computer's clock reads a time before this program was made
};

struct manifest_verdict {
    bool accepted = false;
    refusal_kind kind = refusal_kind::none;
    std::string refusal;       // one sentence for the diagnostics when refused
    std::uint64_t serial = 0;  // the manifest's serial once its signature has been verified
};

// Clocks disagree by a little: an expiry is taken as passed only this long after it.
inline constexpr std::int64_t allowed_clock_skew_seconds = 3600;
// 2026-01-01 00:00 UTC. A clock that reads an earlier time is wrong (a flat battery, a date
// typed in by hand), and no expiry can be judged by it.
inline constexpr std::int64_t earliest_plausible_time = 1767225600;

// Accepts `body` when one of `keys` verifies its signature, its "serial" is a whole number not
// below `lowest_serial`, and its "expires" (seconds since 1970, UTC), which it must have, lies
// after `now` less the allowed skew, by a clock that reads no earlier than the plausible time. A
// negative `now` leaves the expiry out: only the signature and the serial are judged.
manifest_verdict check_signed_manifest(std::string_view body, std::string_view signature_text,
                                       const std::vector<p256_public_key>& keys, std::uint64_t lowest_serial,
                                       std::int64_t now);

// A member that should hold a whole number below exact_number_limit ("serial", "expires"): absent
// (missing or null), malformed (any other kind, a fraction, a negative or too large number) or whole.
enum class number_state {
    absent,
    malformed,
    whole
};
number_state manifest_number(const json_value& manifest, const char* name, std::uint64_t& number);

// Seconds since 1970, UTC, by the system's clock.
std::int64_t seconds_now();

// Where the site's history keeps a publication's manifest and its signature, under "releases/":
// "manifests/<serial>.json" and "manifests/<serial>.json.sig", stored before the manifest is
// published and never changed afterwards.
std::string history_manifest_path(std::uint64_t serial);
std::string history_signature_path(std::uint64_t serial);
