#include "common/signature.h"

#include "common/manifest_signature.h"
#include "common/sha256.h"
#include "test_keys.h"

#include <gtest/gtest.h>
#include <string>

namespace {

p256_digest digest_of(std::string_view bytes) {
    sha256_hasher hasher;
    hasher.update(bytes.data(), bytes.size());
    return hasher.finish();
}

TEST(Signature, ReadsTheKeysOpensslWrites) {
    for (const char* name : {"a", "b", "stranger"}) {
        SCOPED_TRACE(name);
        const p256_private_key secret = test_keys::private_key(name);
        EXPECT_EQ(secret.public_key.point, test_keys::public_key(name).point);
    }
    // `openssl pkey -pubin -in test-only-a.public.pem -outform DER | sha256sum`
    EXPECT_EQ(key_id(test_keys::public_key("a")),
              "af0949b96ad42177f759b3a186f812f7ad5c65705a2f291051286c2c5913d5da");
}

TEST(Signature, RefusesKeysOfOtherShapes) {
    p256_public_key key;
    EXPECT_FALSE(parse_public_key_pem(test_keys::read(test_keys::public_pem_path("p384")), key));
    EXPECT_FALSE(parse_public_key_pem(test_keys::read(test_keys::private_pem_path("a")), key));
    EXPECT_FALSE(parse_public_key_pem("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n", key));
    EXPECT_FALSE(parse_public_key_pem("", key));

    p256_private_key secret;
    std::string error;
    EXPECT_FALSE(parse_private_key_pem(test_keys::read(test_keys::public_pem_path("a")), secret, error));
    EXPECT_NE(error.find("P-256"), std::string::npos);
    std::string encrypted = test_keys::read(test_keys::private_pem_path("a"));
    encrypted.insert(encrypted.find('\n') + 1, "Proc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,00\n\n");
    EXPECT_FALSE(parse_private_key_pem(encrypted, secret, error));
    EXPECT_NE(error.find("encrypted"), std::string::npos);
}

TEST(Signature, VerifiesWhatOpensslSigned) {
    const std::string message = test_keys::read(test_keys::folder() / "openssl-message.txt");
    p256_signature signature;
    ASSERT_TRUE(signature_from_der(test_keys::read(test_keys::folder() / "openssl-message.sig"), signature));
    EXPECT_EQ(signature_to_der(signature), test_keys::read(test_keys::folder() / "openssl-message.sig"));
    EXPECT_TRUE(verify_p256(test_keys::public_key("a"), digest_of(message), signature));
    EXPECT_FALSE(verify_p256(test_keys::public_key("b"), digest_of(message), signature));
    std::string changed = message;
    changed[0] ^= 1;
    EXPECT_FALSE(verify_p256(test_keys::public_key("a"), digest_of(changed), signature));
}

TEST(Signature, SignsWhatItVerifies) {
    for (const char* name : {"a", "b"}) {
        SCOPED_TRACE(name);
        p256_signature signature;
        ASSERT_TRUE(sign_p256(test_keys::private_key(name), digest_of("release"), signature));
        EXPECT_TRUE(verify_p256(test_keys::public_key(name), digest_of("release"), signature));
        EXPECT_FALSE(verify_p256(test_keys::public_key(name), digest_of("releasE"), signature));
        p256_signature back;
        ASSERT_TRUE(signature_from_der(signature_to_der(signature), back));
        EXPECT_EQ(back, signature);
    }
}

TEST(Signature, DerSignatureNumbers) {
    p256_signature small{};
    small[31] = 1;     // r = 1
    small[32] = 0x80;  // s needs a leading zero byte to stay positive
    const std::string der = signature_to_der(small);
    EXPECT_EQ(der.substr(0, 5), std::string("\x30\x26\x02\x01\x01", 5));
    p256_signature back;
    ASSERT_TRUE(signature_from_der(der, back));
    EXPECT_EQ(back, small);

    const std::string refused[] = {
        "",
        std::string("\x30\x06\x02\x01\x01\x02\x01\x01\x00", 9),  // a byte after the value
        std::string("\x30\x06\x02\x01\x81\x02\x01\x01", 8),      // negative r
        std::string("\x30\x07\x02\x02\x00\x01\x02\x01\x01", 9),  // r not in its shortest form
        std::string("\x30\x03\x02\x01\x01", 5),                  // no s
        std::string("\x30\x80\x02\x01\x01\x02\x01\x01\x00\x00", 10),
        der.substr(0, der.size() - 1),
    };
    for (const std::string& text : refused)
        EXPECT_FALSE(signature_from_der(text, back)) << testing::PrintToString(text);
}

TEST(Signature, Base64) {
    const std::string samples[] = {"",     "f",     "fo",     "foo",
                                   "foob", "fooba", "foobar", std::string("\0\xff\x10", 3)};
    for (const std::string& sample : samples) {
        std::string back;
        ASSERT_TRUE(base64_decode(base64_encode(sample), back)) << sample;
        EXPECT_EQ(back, sample);
    }
    EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
    std::string out;
    for (const char* text : {"Zm9", "Zm9v=", "Zg=", "Zh==", "Zm9v YmFy", "Zg==Zg==", "Z===", "Zm9v\x01"})
        EXPECT_FALSE(base64_decode(text, out)) << text;
}

class SignedManifest : public testing::Test {
protected:
    const std::string body = "{\"serial\": 7, \"windows\": {}}\n";
    const std::vector<p256_public_key> keys{test_keys::public_key("a"), test_keys::public_key("b")};

    manifest_verdict check(std::string_view manifest, std::string_view signature, std::uint64_t lowest = 0,
                           std::int64_t now = 1000) const {
        return check_signed_manifest(manifest, signature, keys, lowest, now);
    }
    static std::string signed_by(const char* name, std::string_view manifest) {
        return sign_manifest(manifest, test_keys::private_key(name));
    }
};

TEST_F(SignedManifest, SignatureFileRoundTrip) {
    const std::string text = signed_by("a", body);
    EXPECT_TRUE(text.starts_with("torvale-signature 1\nkey " + key_id(keys[0]) + "\necdsa-p256-sha256 M"))
        << text;
    signature_file file;
    ASSERT_TRUE(read_signature_file(text, file));
    EXPECT_EQ(signature_file_text(file), text);
    std::string crlf;
    for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_TRUE(read_signature_file(crlf, file));

    const std::string refused[] = {
        text.substr(0, text.size() - 1),  // no final line end
        text + "\n",
        "torvale-signature 2" + text.substr(text.find('\n')),
        text.substr(0, text.find("key ") + 4) + std::string(64, 'A') + text.substr(text.find("\necdsa")),
        text.substr(0, text.find("ecdsa")) + "ecdsa-p256-sha256 ***\n",
        text.substr(0, text.find("ecdsa")) + "ecdsa-p256-sha256 AAAA\n",
    };
    for (const std::string& bad : refused) EXPECT_FALSE(read_signature_file(bad, file)) << bad;
}

TEST_F(SignedManifest, Rules) {
    std::string changed = body;
    changed[changed.find('7')] = '8';
    const std::string other = "{\"serial\": 7, \"windows\": {\"files\": []}}";
    const std::string unserialled = "{\"windows\": {}}";
    const std::string fractional = "{\"serial\": 7.5, \"windows\": {}}";
    const std::string expiring = "{\"serial\": 7, \"expires\": 1000, \"windows\": {}}";
    const std::string later = "{\"serial\": 7, \"expires\": 1001, \"windows\": {}}";
    const std::string odd_expiry = "{\"serial\": 7, \"expires\": \"soon\", \"windows\": {}}";
    struct rule_case {
        const char* what;
        std::string manifest;
        std::string signature;
        std::uint64_t lowest;
        const char* refusal;  // nullptr: accepted
    };
    const rule_case cases[] = {
        {"signed by a", body, signed_by("a", body), 0, nullptr},
        {"signed by the next key", body, signed_by("b", body), 0, nullptr},
        {"same serial again", body, signed_by("a", body), 7, nullptr},
        {"one byte changed", changed, signed_by("a", body), 0, "does not match"},
        {"another manifest's signature", body, signed_by("a", other), 0, "does not match"},
        {"no signature", body, "", 0, "no manifest signature"},
        {"garbage", body, "garbage\n", 0, "malformed"},
        {"untrusted key", body, signed_by("stranger", body), 0, "does not trust"},
        {"older serial", body, signed_by("a", body), 8, "older than 8"},
        {"no serial", unserialled, signed_by("a", unserialled), 0, "no whole \"serial\""},
        {"fractional serial", fractional, signed_by("a", fractional), 0, "no whole \"serial\""},
        {"expired", expiring, signed_by("a", expiring), 0, "expired"},
        {"not yet expired", later, signed_by("a", later), 0, nullptr},
        {"odd expiry", odd_expiry, signed_by("a", odd_expiry), 0, "\"expires\""},
    };
    for (const rule_case& c : cases) {
        SCOPED_TRACE(c.what);
        const manifest_verdict verdict = check(c.manifest, c.signature, c.lowest);
        EXPECT_EQ(verdict.accepted, c.refusal == nullptr) << verdict.refusal;
        if (c.refusal != nullptr) {
            EXPECT_NE(verdict.refusal.find(c.refusal), std::string::npos) << verdict.refusal;
        } else {
            EXPECT_EQ(verdict.serial, 7u);
        }
    }
}

}  // namespace
