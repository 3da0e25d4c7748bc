#pragma once
// ECDSA P-256 over SHA-256: the keys a release is signed and checked with, and the signature
// operations of the platform (BCrypt on Windows, libcrypto elsewhere). Keys come as PEM texts the
// way openssl writes them; only the named curve prime256v1 with an uncompressed point is taken.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

using p256_digest = std::array<std::uint8_t, 32>;
using p256_signature = std::array<std::uint8_t, 64>;  // r then s, each 32 bytes big-endian

struct p256_public_key {
    std::array<std::uint8_t, 64> point{};  // X then Y, each 32 bytes big-endian
};

struct p256_private_key {
    std::array<std::uint8_t, 32> secret{};
    p256_public_key public_key;
};

// "-----BEGIN PUBLIC KEY-----" (as `openssl ec -pubout` writes it). False for anything else,
// including other curves and compressed points.
bool parse_public_key_pem(std::string_view pem, p256_public_key& key);

// "-----BEGIN EC PRIVATE KEY-----" (`openssl ecparam -genkey`) or "-----BEGIN PRIVATE KEY-----"
// (`openssl genpkey`), unencrypted, carrying its public point. `error` says why not on false.
bool parse_private_key_pem(std::string_view pem, p256_private_key& key, std::string& error);

// The key's DER SubjectPublicKeyInfo, and its identity: the SHA-256 digest text of those bytes,
// the same as `openssl pkey -pubin -outform DER | sha256sum` gives.
std::string public_key_der(const p256_public_key& key);
std::string key_id(const p256_public_key& key);

// An ECDSA-Sig-Value in DER <-> r and s. The reader takes only a well-formed value whose numbers
// fit 32 bytes; the writer gives the shortest form, as openssl does.
bool signature_from_der(std::string_view der, p256_signature& signature);
std::string signature_to_der(const p256_signature& signature);

// Base64 with padding, the alphabet of PEM. The reader refuses anything but that alphabet, "="
// at the end and line ends.
std::string base64_encode(std::string_view bytes);
bool base64_decode(std::string_view text, std::string& bytes);

// The platform's operations on a SHA-256 digest.
bool verify_p256(const p256_public_key& key, const p256_digest& digest, const p256_signature& signature);
bool sign_p256(const p256_private_key& key, const p256_digest& digest, p256_signature& signature);
