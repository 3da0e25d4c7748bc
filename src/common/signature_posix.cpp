// The signature operations from OpenSSL's libcrypto. The keys are handed over in the DER forms
// libcrypto reads itself, so no curve arithmetic happens here.
#include "common/signature.h"

#include <memory>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace {

struct pkey_free {
    void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};
struct pkey_context_free {
    void operator()(EVP_PKEY_CTX* context) const noexcept { EVP_PKEY_CTX_free(context); }
};
using unique_pkey = std::unique_ptr<EVP_PKEY, pkey_free>;
using unique_pkey_context = std::unique_ptr<EVP_PKEY_CTX, pkey_context_free>;

const unsigned char* bytes(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// An ECPrivateKey naming prime256v1 and carrying its point, the form libcrypto reads back.
std::string private_key_der(const p256_private_key& key) {
    std::string der("\x30\x77\x02\x01\x01\x04\x20", 7);
    der.append(reinterpret_cast<const char*>(key.secret.data()), key.secret.size());
    der.append("\xa0\x0a\x06\x08\x2a\x86\x48\xce\x3d\x03\x01\x07\xa1\x44\x03\x42\x00\x04", 18);
    der.append(reinterpret_cast<const char*>(key.public_key.point.data()), key.public_key.point.size());
    return der;
}

}  // namespace

bool verify_p256(const p256_public_key& key, const p256_digest& digest, const p256_signature& signature) {
    const std::string key_der = public_key_der(key);
    const unsigned char* cursor = bytes(key_der);
    const unique_pkey pkey(d2i_PUBKEY(nullptr, &cursor, static_cast<long>(key_der.size())));
    if (!pkey) return false;
    const unique_pkey_context context(EVP_PKEY_CTX_new(pkey.get(), nullptr));
    const std::string signature_der_text = signature_to_der(signature);
    return context && EVP_PKEY_verify_init(context.get()) == 1 &&
           EVP_PKEY_verify(context.get(), bytes(signature_der_text), signature_der_text.size(), digest.data(),
                           digest.size()) == 1;
}

bool sign_p256(const p256_private_key& key, const p256_digest& digest, p256_signature& signature) {
    const std::string key_der = private_key_der(key);
    const unsigned char* cursor = bytes(key_der);
    const unique_pkey pkey(d2i_PrivateKey(EVP_PKEY_EC, nullptr, &cursor, static_cast<long>(key_der.size())));
    if (!pkey) return false;
    const unique_pkey_context context(EVP_PKEY_CTX_new(pkey.get(), nullptr));
    unsigned char out[80];
    std::size_t size = sizeof out;
    if (!context || EVP_PKEY_sign_init(context.get()) != 1 ||
        EVP_PKEY_sign(context.get(), out, &size, digest.data(), digest.size()) != 1)
        return false;
    return signature_from_der(std::string_view(reinterpret_cast<const char*>(out), size), signature);
}
