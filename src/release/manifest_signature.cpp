/*
 * Signs release manifests, reads and writes their signature files, and decides whether a signed
 * manifest is accepted. Signing and checking hash the body through the same digest_of, so a single
 * changed byte, even white space, breaks the signature. check_signed_manifest goes from the
 * signature file to the key, the signature, the serial and last the expiry, and stops at the first
 * failure. That order matters: the body is parsed as JSON only after a listed key has vouched for
 * it.
 */
#include "release/manifest_signature.h"

#include "common/json.h"
#include "common/sha256.h"
#include "release/manifest_limits.h"

#include <chrono>
#include <cmath>

namespace {

constexpr std::string_view first_line = "torvale-signature 1";
constexpr std::string_view key_word = "key ";
constexpr std::string_view signature_word = "ecdsa-p256-sha256 ";

p256_digest digest_of(std::string_view body) {
    sha256_hasher hasher;
    hasher.update(body.data(), body.size());
    return hasher.finish();
}

// The next line without its line end; false when no line feed ends it.
bool take_line(std::string_view& text, std::string_view& line) {
    // On failure both views stay as they were. A last line without a line feed is not a line here,
    // so a signature file cut short is refused.
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return false;
    line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    text.remove_prefix(end + 1);
    return true;
}

// Upper-case digits are refused because the id is later compared as text with key_id's result.
bool is_key_id(std::string_view text) {
    if (text.size() != 64) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The default kind covers a bad signature as well as a missing or malformed serial or expiry;
// rollback, clock and expiry refusals pass their own.
manifest_verdict refused(std::string reason, refusal_kind kind = refusal_kind::signature) {
    manifest_verdict verdict;
    verdict.kind = kind;
    verdict.refusal = std::move(reason);
    return verdict;
}

manifest_verdict accepted(std::uint64_t serial) {
    manifest_verdict verdict;
    verdict.accepted = true;
    verdict.serial = serial;
    return verdict;
}

}  // namespace

// The key id is written unchecked; read_signature_file takes the text back only if it is 64
// lower-case hex digits.
std::string signature_file_text(const signature_file& file) {
    return std::string(first_line) + "\n" + std::string(key_word) + file.key_id + "\n" +
           std::string(signature_word) + base64_encode(signature_to_der(file.signature)) + "\n";
}

// `file` is filled as the lines are read, so after false it may already hold a new key id and must
// not be used.
bool read_signature_file(std::string_view text, signature_file& file) {
    std::string_view line;
    if (!take_line(text, line) || line != first_line) return false;
    if (!take_line(text, line) || !line.starts_with(key_word) || !is_key_id(line.substr(key_word.size())))
        return false;
    file.key_id = std::string(line.substr(key_word.size()));
    std::string der;
    if (!take_line(text, line) || !line.starts_with(signature_word)) return false;
    const std::string_view encoded = line.substr(signature_word.size());
    // take_line strips one CR, so a second one would still stand at the end of the base64; it is
    // refused here whatever the decoder tolerates.
    if (encoded.find_first_of("\r\n") != std::string_view::npos || !base64_decode(encoded, der)) return false;
    // Nothing may follow the third line, not even an empty one.
    return signature_from_der(der, file.signature) && text.empty();
}

std::string sign_manifest(std::string_view body, const p256_private_key& key) {
    signature_file file;
    file.key_id = key_id(key.public_key);
    if (!sign_p256(key, digest_of(body), file.signature)) return "";
    return signature_file_text(file);
}

manifest_verdict check_signed_manifest(std::string_view body, std::string_view signature_text,
                                       const std::vector<p256_public_key>& keys, std::uint64_t lowest_serial,
                                       std::int64_t now) {
    if (signature_text.empty()) return refused("the site gives no manifest signature");
    signature_file file;
    if (!read_signature_file(signature_text, file))
        return refused("the manifest signature file is malformed");
    const p256_public_key* signer = nullptr;
    // The key id in the file only selects among the caller's keys. It proves nothing itself; the
    // verification below does.
    for (const p256_public_key& key : keys)
        if (key_id(key) == file.key_id) signer = &key;
    if (signer == nullptr)
        return refused("the manifest is signed by a key this program does not trust: " + file.key_id);
    if (!verify_p256(*signer, digest_of(body), file.signature))
        return refused("the manifest signature does not match the manifest");

    json_value manifest;
    parse_json(body.data(), body.size(), manifest);
    std::uint64_t serial = 0;
    if (manifest_number(manifest, "serial", serial) != number_state::whole)
        return refused("the signed manifest has no whole \"serial\"");
    // An equal serial passes, so the release already taken can be checked again: with a lowest of
    // 7, serial 7 is accepted and 6 is a rollback.
    if (serial < lowest_serial)
        return refused("the manifest's serial " + std::to_string(serial) + " is older than " +
                           std::to_string(lowest_serial) + ", which was accepted before",
                       refusal_kind::rollback);
    // Without a clock the caller asks only what the key vouches for (the publishing tool proving
    // which serials a site has published), not whether the manifest still holds.
    if (now < 0) return accepted(serial);
    std::uint64_t expires = 0;
    switch (manifest_number(manifest, "expires", expires)) {
    case number_state::absent:
        // Without an expiry a site could hold players on one signed release for ever.
        return refused("the signed manifest has no \"expires\"");
    case number_state::malformed:
        return refused("the signed manifest's \"expires\" is not a whole number of seconds");
    case number_state::whole:
        break;
    }
    // Must precede the expiry test: a clock set back to 1970 would make a manifest that expired
    // long ago look current.
    if (now < earliest_plausible_time)
        return refused("this computer's clock reads a time before this program was made",
                       refusal_kind::clock);
    // An expiry of 1800000000 is refused from 1800003600 on. The sum cannot overflow, as
    // manifest_number keeps the value below 2^53.
    if (static_cast<std::int64_t>(expires) + allowed_clock_skew_seconds <= now)
        return refused("the signed manifest has expired", refusal_kind::expired);
    return accepted(serial);
}

// `number` is written only when the result is whole, so callers must look at the state first.
number_state manifest_number(const json_value& manifest, const char* name, std::uint64_t& number) {
    const json_value& value = manifest.member(name);
    if (value.kind == json_kind::null) return number_state::absent;
    // The range is tested before the cast, since converting a double that does not fit the integer
    // type is undefined. 12.0 counts as whole; 12.5 differs from its floor and is malformed.
    if (value.kind != json_kind::number || value.number < 0 ||
        value.number >= static_cast<double>(exact_number_limit) || value.number != std::floor(value.number))
        return number_state::malformed;
    number = static_cast<std::uint64_t>(value.number);
    return number_state::whole;
}

std::int64_t seconds_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string history_manifest_path(std::uint64_t serial) {
    return "manifests/" + std::to_string(serial) + ".json";
}

// Built on the manifest's path so that the pair stays together: serial 42 gives
// "manifests/42.json.sig".
std::string history_signature_path(std::uint64_t serial) {
    return history_manifest_path(serial) + ".sig";
}
