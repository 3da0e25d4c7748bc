/*
 * Checks reading P-256 keys from PEM, signing and verifying digests, the DER form of signatures,
 * and base64. Keys and a signed message come from stored test files, so reading and verifying are
 * checked against data from outside this code, while signing is checked by verifying its own
 * result. Each parser is also given malformed input that it must refuse.
 */
#include "common/signature.h"

#include "common/sha256.h"
#include "test_keys.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Signing and verifying take a digest and not the message, so the tests hash first.
p256_digest digest_of(std::string_view bytes) {
    sha256_hasher hasher;
    hasher.update(bytes.data(), bytes.size());
    return hasher.finish();
}

TEST(Signature, ReadsTheKeysOpensslWrites) {
    for (const char* name : {"a", "b", "stranger"}) {
        SCOPED_TRACE(name);
        const p256_private_key secret = test_keys::private_key(name);
        // The point held by the private key must equal the one in the separately stored public
        // key.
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
    // "AAAA" is valid base64 for three zero bytes, so the envelope and its text are well formed
    // and the refusal has to come from the key structure inside.
    EXPECT_FALSE(parse_public_key_pem("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n", key));
    EXPECT_FALSE(parse_public_key_pem("", key));

    p256_private_key secret;
    std::string error;
    EXPECT_FALSE(parse_private_key_pem(test_keys::read(test_keys::public_pem_path("a")), secret, error));
    // The wording is checked as well as the refusal, so that whoever supplied the key learns
    // whether it is the wrong kind or encrypted.
    EXPECT_NE(error.find("P-256"), std::string::npos);
    std::string encrypted = test_keys::read(test_keys::private_pem_path("a"));
    // The headers go in right after the BEGIN line and the body stays unchanged, so they alone
    // mark the key as encrypted.
    encrypted.insert(encrypted.find('\n') + 1, "Proc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,00\n\n");
    EXPECT_FALSE(parse_private_key_pem(encrypted, secret, error));
    EXPECT_NE(error.find("encrypted"), std::string::npos);
}

TEST(Signature, VerifiesWhatOpensslSigned) {
    const std::string message = test_keys::read(test_keys::folder() / "openssl-message.txt");
    p256_signature signature;
    ASSERT_TRUE(signature_from_der(test_keys::read(test_keys::folder() / "openssl-message.sig"), signature));
    // DER allows one encoding for a value, so writing the parsed signature again must give the
    // same bytes.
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
        // The result is verified, not compared with stored bytes, because ECDSA can give a
        // different valid signature each time.
        ASSERT_TRUE(sign_p256(test_keys::private_key(name), digest_of("release"), signature));
        EXPECT_TRUE(verify_p256(test_keys::public_key(name), digest_of("release"), signature));
        EXPECT_FALSE(verify_p256(test_keys::public_key(name), digest_of("releasE"), signature));
        p256_signature back;
        ASSERT_TRUE(signature_from_der(signature_to_der(signature), back));
        EXPECT_EQ(back, signature);
    }
}

TEST(Signature, DerSignatureNumbers) {
    // All 64 bytes start as zero: r takes the first 32 and s the last 32, both with the highest
    // byte first.
    p256_signature small{};
    small[31] = 1;     // r = 1
    small[32] = 0x80;  // s needs a leading zero byte to stay positive
    const std::string der = signature_to_der(small);
    // r takes 3 bytes (02 01 01). s takes 35: tag, length, the added zero and its 32 bytes.
    // Together that is 38, the 0x26 here.
    EXPECT_EQ(der.substr(0, 5), std::string("\x30\x26\x02\x01\x01", 5));
    p256_signature back;
    ASSERT_TRUE(signature_from_der(der, back));
    EXPECT_EQ(back, small);

    // The entry starting 30 80 uses an indefinite length, which BER allows and DER forbids. The
    // last entry is the valid encoding without its final byte, so its outer length promises more
    // than follows.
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
    // Lengths 0 to 6 meet every remainder by 3, and so no, two and one padding signs; the last
    // sample adds a zero byte and one above 0x7F.
    const std::string samples[] = {"",     "f",     "fo",     "foo",
                                   "foob", "fooba", "foobar", std::string("\0\xff\x10", 3)};
    for (const std::string& sample : samples) {
        std::string back;
        ASSERT_TRUE(base64_decode(base64_encode(sample), back)) << sample;
        EXPECT_EQ(back, sample);
    }
    EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
    std::string out;
    // "Zh==" differs from the proper "Zg==" only in bits that decoding would discard, so accepting
    // it would give "f" two spellings. The others have wrong padding, text after the padding, or
    // characters outside the alphabet.
    for (const char* text : {"Zm9", "Zm9v=", "Zg=", "Zh==", "Zm9v YmFy", "Zg==Zg==", "Z===", "Zm9v\x01"})
        EXPECT_FALSE(base64_decode(text, out)) << text;
}

}  // namespace
