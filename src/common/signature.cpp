// The portable half of the signature seam: PEM, base64 and the few DER shapes of a P-256 key
// and signature. Only the exact shapes openssl writes for a named-curve key are taken; anything
// else is refused rather than interpreted.
#include "common/signature.h"

#include "common/sha256.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char base64_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// SEQUENCE { SEQUENCE { id-ecPublicKey, prime256v1 }, BIT STRING { 0 unused bits, 0x04 ...
constexpr std::uint8_t public_key_prefix[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48,
                                              0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                              0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00, 0x04};
// The AlgorithmIdentifier of a PKCS#8 key: SEQUENCE { id-ecPublicKey, prime256v1 }.
constexpr std::uint8_t algorithm_identifier[] = {0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48,
                                                 0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a,
                                                 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07};
constexpr std::uint8_t prime256v1_oid[] = {0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07};

std::string_view bytes_of(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// One DER element at the front of `input`: its tag and contents; `input` moves past it.
bool take_element(std::string_view& input, std::uint8_t& tag, std::string_view& contents) {
    if (input.size() < 2) return false;
    tag = static_cast<std::uint8_t>(input[0]);
    std::size_t length = static_cast<std::uint8_t>(input[1]);
    std::size_t header = 2;
    if (length == 0x81) {
        if (input.size() < 3 || static_cast<std::uint8_t>(input[2]) < 0x80) return false;
        length = static_cast<std::uint8_t>(input[2]);
        header = 3;
    } else if (length == 0x82) {
        if (input.size() < 4 || input[2] == 0) return false;
        length = static_cast<std::size_t>(static_cast<std::uint8_t>(input[2])) << 8 |
                 static_cast<std::uint8_t>(input[3]);
        header = 4;
    } else if (length > 0x80) {
        return false;  // nothing here is that long; 0x80 itself is BER's indefinite length
    } else if (length == 0x80) {
        return false;
    }
    if (input.size() - header < length) return false;
    contents = input.substr(header, length);
    input.remove_prefix(header + length);
    return true;
}

bool take_expected(std::string_view& input, std::uint8_t wanted, std::string_view& contents) {
    std::uint8_t tag = 0;
    return take_element(input, tag, contents) && tag == wanted;
}

// The text between "-----BEGIN label-----" and "-----END label-----", decoded.
bool pem_block(std::string_view pem, std::string_view label, std::string& der, bool& encrypted) {
    const std::string begin = "-----BEGIN " + std::string(label) + "-----";
    const std::string end = "-----END " + std::string(label) + "-----";
    const std::size_t first = pem.find(begin);
    if (first == std::string_view::npos) return false;
    const std::size_t body = first + begin.size();
    const std::size_t last = pem.find(end, body);
    if (last == std::string_view::npos) return false;
    const std::string_view text = pem.substr(body, last - body);
    encrypted = text.find("ENCRYPTED") != std::string_view::npos;
    return !encrypted && base64_decode(text, der);
}

// An ECPrivateKey (RFC 5915). The curve, when named, must be prime256v1; the public point must be there.
bool parse_ec_private_key(std::string_view der, p256_private_key& key) {
    std::string_view sequence;
    std::string_view version;
    std::string_view secret;
    if (!take_expected(der, 0x30, sequence) || !der.empty()) return false;
    if (!take_expected(sequence, 0x02, version) || version != "\x01") return false;
    if (!take_expected(sequence, 0x04, secret) || secret.size() != key.secret.size()) return false;
    std::memcpy(key.secret.data(), secret.data(), secret.size());
    bool has_point = false;
    while (!sequence.empty()) {
        std::uint8_t tag = 0;
        std::string_view contents;
        if (!take_element(sequence, tag, contents)) return false;
        if (tag == 0xa0) {
            if (contents != bytes_of(prime256v1_oid, sizeof prime256v1_oid)) return false;
        } else if (tag == 0xa1) {
            std::string_view bits;
            if (!take_expected(contents, 0x03, bits) || !contents.empty() || bits.size() != 66 ||
                bits[0] != 0 || bits[1] != 0x04)
                return false;
            std::memcpy(key.public_key.point.data(), bits.data() + 2, 64);
            has_point = true;
        } else {
            return false;
        }
    }
    return has_point;
}

// A PrivateKeyInfo (PKCS#8) holding an ECPrivateKey of prime256v1.
bool parse_pkcs8(std::string_view der, p256_private_key& key) {
    std::string_view sequence;
    std::string_view version;
    std::string_view inner;
    if (!take_expected(der, 0x30, sequence) || !der.empty()) return false;
    if (!take_expected(sequence, 0x02, version) || version != std::string_view("\x00", 1)) return false;
    const std::string_view algorithm = bytes_of(algorithm_identifier, sizeof algorithm_identifier);
    if (!sequence.starts_with(algorithm)) return false;
    sequence.remove_prefix(algorithm.size());
    if (!take_expected(sequence, 0x04, inner)) return false;
    // Optional attributes may follow; they say nothing about the key.
    return parse_ec_private_key(inner, key);
}

// One INTEGER of a signature as 32 bytes: positive, minimal, and small enough.
bool take_signature_number(std::string_view& input, std::uint8_t* out) {
    std::string_view number;
    if (!take_expected(input, 0x02, number) || number.empty()) return false;
    if (static_cast<std::uint8_t>(number[0]) & 0x80) return false;  // negative
    if (number.size() > 1 && number[0] == 0 && !(static_cast<std::uint8_t>(number[1]) & 0x80))
        return false;  // not minimal
    if (number[0] == 0) number.remove_prefix(1);
    if (number.size() > 32) return false;
    std::memset(out, 0, 32);
    std::memcpy(out + 32 - number.size(), number.data(), number.size());
    return true;
}

void put_signature_number(std::string& out, const std::uint8_t* number) {
    std::size_t first = 0;
    while (first < 31 && number[first] == 0) ++first;
    const bool pad = (number[first] & 0x80) != 0;
    out += '\x02';
    out += static_cast<char>(32 - first + (pad ? 1 : 0));
    if (pad) out += '\0';
    out.append(reinterpret_cast<const char*>(number + first), 32 - first);
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 3; ++j)
            group = group << 8 | (j < left ? static_cast<std::uint8_t>(bytes[i + j]) : 0);
        for (std::size_t j = 0; j < 4; ++j)
            out += j <= left ? base64_alphabet[group >> (18 - 6 * j) & 0x3F] : '=';
    }
    return out;
}

bool base64_decode(std::string_view text, std::string& bytes) {
    bytes.clear();
    std::uint32_t group = 0;
    int bits = 0;
    std::size_t symbols = 0;
    std::size_t padding = 0;
    for (const char c : text) {
        if (c == '\n' || c == '\r') continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const char* found = std::strchr(base64_alphabet, c);
        if (c == '\0' || found == nullptr || padding > 0) return false;
        ++symbols;
        group = group << 6 | static_cast<std::uint32_t>(found - base64_alphabet);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>(group >> bits & 0xFF);
        }
    }
    // The bits left over are the zero fill of a properly padded end.
    return padding <= 2 && (symbols + padding) % 4 == 0 && (group & ((1u << bits) - 1)) == 0;
}

bool parse_public_key_pem(std::string_view pem, p256_public_key& key) {
    std::string der;
    bool encrypted = false;
    if (!pem_block(pem, "PUBLIC KEY", der, encrypted)) return false;
    const std::string_view prefix = bytes_of(public_key_prefix, sizeof public_key_prefix);
    if (der.size() != prefix.size() + 64 || !std::string_view(der).starts_with(prefix)) return false;
    std::memcpy(key.point.data(), der.data() + prefix.size(), 64);
    return true;
}

bool parse_private_key_pem(std::string_view pem, p256_private_key& key, std::string& error) {
    std::string der;
    bool encrypted = false;
    bool parsed = false;
    if (pem_block(pem, "EC PRIVATE KEY", der, encrypted)) {
        parsed = parse_ec_private_key(der, key);
    } else if (!encrypted && pem_block(pem, "PRIVATE KEY", der, encrypted)) {
        parsed = parse_pkcs8(der, key);
    }
    if (parsed) return true;
    if (encrypted)
        error = "the key is encrypted; give it unencrypted (for example from a CI secret)";
    else
        error = "not an unencrypted P-256 (prime256v1) private key in PEM as openssl writes it";
    return false;
}

std::string public_key_der(const p256_public_key& key) {
    std::string der(bytes_of(public_key_prefix, sizeof public_key_prefix));
    der.append(reinterpret_cast<const char*>(key.point.data()), key.point.size());
    return der;
}

std::string key_id(const p256_public_key& key) {
    const std::string der = public_key_der(key);
    sha256_hasher hasher;
    hasher.update(der.data(), der.size());
    return finish_hex(hasher);
}

bool signature_from_der(std::string_view der, p256_signature& signature) {
    std::string_view sequence;
    return take_expected(der, 0x30, sequence) && der.empty() &&
           take_signature_number(sequence, signature.data()) &&
           take_signature_number(sequence, signature.data() + 32) && sequence.empty();
}

std::string signature_to_der(const p256_signature& signature) {
    std::string numbers;
    put_signature_number(numbers, signature.data());
    put_signature_number(numbers, signature.data() + 32);
    return std::string("\x30", 1) + static_cast<char>(numbers.size()) + numbers;
}
