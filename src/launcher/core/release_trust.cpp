/*
 * Holds the release keys and serial floor, filled from the built-in texts, and describes them in
 * one line.
 */
#include "launcher/core/release_trust.h"

#include "release/serial_floor.h"

std::optional<std::vector<p256_public_key>> trusted_release_keys;
std::uint64_t release_serial_floor = 0;

void set_trusted_release_keys(const std::vector<std::string_view>& pems) {
    if (pems.empty()) {
        trusted_release_keys.reset();
        return;
    }
    // The list exists before any key is parsed: if none can be read it stays empty, which differs
    // from nullopt and still means that signatures are required.
    trusted_release_keys.emplace();
    for (const std::string_view pem : pems) {
        p256_public_key key;
        if (parse_public_key_pem(pem, key)) trusted_release_keys->push_back(key);
    }
}

void set_release_serial_floor(std::string_view record) {
    release_serial_floor = serial_floor_in(record).value_or(0);
}

std::string release_check_text() {
    if (!trusted_release_keys) return "releases not checked: built without release keys";
    // This counts the keys that could be read, not the texts given; with none the line says "one
    // of 0 keys" and leaves out the ids.
    const std::size_t keys = trusted_release_keys->size();
    // Each key as the signature file names it, so a publisher can match a build to its keys.
    std::string ids;
    for (const p256_public_key& key : *trusted_release_keys)
        ids += (ids.empty() ? "key " : ", key ") + key_id(key);
    return "releases checked: signed by one of " + std::to_string(keys) + (keys == 1 ? " key" : " keys") +
           (ids.empty() ? "" : " (" + ids + ")") + ", serial floor " + std::to_string(release_serial_floor);
}
