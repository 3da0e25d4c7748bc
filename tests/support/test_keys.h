#pragma once
// The committed test-only keys (tests/support/keys): "a" and "b" stand for a publisher's current
// and next key, "stranger" for a key nobody trusts. Tests using them are registered with
// torvale_uses_test_keys.

#include "common/signature.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace test_keys {

inline std::filesystem::path folder() {
    return std::filesystem::path(TORVALE_TEST_KEYS);
}

inline std::filesystem::path public_pem_path(const std::string& name) {
    return folder() / ("test-only-" + name + ".public.pem");
}

inline std::filesystem::path private_pem_path(const std::string& name) {
    return folder() / ("test-only-" + name + ".private.pem");
}

inline std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline p256_public_key public_key(const std::string& name) {
    p256_public_key key;
    if (!parse_public_key_pem(read(public_pem_path(name)), key))
        throw std::runtime_error("bad test key " + name);
    return key;
}

inline p256_private_key private_key(const std::string& name) {
    p256_private_key key;
    std::string error;
    if (!parse_private_key_pem(read(private_pem_path(name)), key, error))
        throw std::runtime_error("bad test key " + name + ": " + error);
    return key;
}

}  // namespace test_keys
