#include "launcher/core/release_trust.h"

std::optional<std::vector<p256_public_key>> trusted_release_keys;

void set_trusted_release_keys(const std::vector<std::string_view>& pems) {
    if (pems.empty()) {
        trusted_release_keys.reset();
        return;
    }
    trusted_release_keys.emplace();
    for (const std::string_view pem : pems) {
        p256_public_key key;
        if (parse_public_key_pem(pem, key)) trusted_release_keys->push_back(key);
    }
}
