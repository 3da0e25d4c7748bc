// The signature operations from CNG's BCrypt. BCrypt takes keys as its own blobs (a header and
// the numbers) and signatures as r then s, which is the form the seam hands over.
#include "common/signature.h"

#include <windows.h>

#include <bcrypt.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

struct algorithm_close {
    void operator()(BCRYPT_ALG_HANDLE algorithm) const noexcept {
        BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};
struct key_destroy {
    void operator()(BCRYPT_KEY_HANDLE key) const noexcept { BCryptDestroyKey(key); }
};
using unique_algorithm = std::unique_ptr<void, algorithm_close>;
using unique_key = std::unique_ptr<void, key_destroy>;

// BCRYPT_ECCKEY_BLOB followed by X, Y and, for a private key, the secret.
std::vector<UCHAR> key_blob(ULONG magic, const p256_public_key& key, const std::uint8_t* secret) {
    BCRYPT_ECCKEY_BLOB header{magic, 32};
    std::vector<UCHAR> blob(sizeof header + 64 + (secret != nullptr ? 32 : 0));
    std::memcpy(blob.data(), &header, sizeof header);
    std::memcpy(blob.data() + sizeof header, key.point.data(), 64);
    if (secret != nullptr) std::memcpy(blob.data() + sizeof header + 64, secret, 32);
    return blob;
}

unique_key import_key(const unique_algorithm& algorithm, LPCWSTR type, std::vector<UCHAR> blob) {
    BCRYPT_KEY_HANDLE key = nullptr;
    const NTSTATUS status = BCryptImportKeyPair(algorithm.get(), nullptr, type, &key, blob.data(),
                                                static_cast<ULONG>(blob.size()), 0);
    SecureZeroMemory(blob.data(), blob.size());
    return unique_key(BCRYPT_SUCCESS(status) ? key : nullptr);
}

unique_algorithm open_ecdsa() {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0)))
        return nullptr;
    return unique_algorithm(algorithm);
}

}  // namespace

bool verify_p256(const p256_public_key& key, const p256_digest& digest, const p256_signature& signature) {
    const unique_algorithm algorithm = open_ecdsa();
    if (!algorithm) return false;
    const unique_key handle =
        import_key(algorithm, BCRYPT_ECCPUBLIC_BLOB, key_blob(BCRYPT_ECDSA_PUBLIC_P256_MAGIC, key, nullptr));
    if (!handle) return false;
    p256_digest hash = digest;
    p256_signature raw = signature;
    return BCRYPT_SUCCESS(BCryptVerifySignature(handle.get(), nullptr, hash.data(),
                                                static_cast<ULONG>(hash.size()), raw.data(),
                                                static_cast<ULONG>(raw.size()), 0));
}

bool sign_p256(const p256_private_key& key, const p256_digest& digest, p256_signature& signature) {
    const unique_algorithm algorithm = open_ecdsa();
    if (!algorithm) return false;
    const unique_key handle =
        import_key(algorithm, BCRYPT_ECCPRIVATE_BLOB,
                   key_blob(BCRYPT_ECDSA_PRIVATE_P256_MAGIC, key.public_key, key.secret.data()));
    if (!handle) return false;
    p256_digest hash = digest;
    ULONG written = 0;
    return BCRYPT_SUCCESS(BCryptSignHash(handle.get(), nullptr, hash.data(), static_cast<ULONG>(hash.size()),
                                         signature.data(), static_cast<ULONG>(signature.size()), &written,
                                         0)) &&
           written == signature.size();
}
