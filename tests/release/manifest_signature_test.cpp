// The manifest signature file and the rule that accepts a signed manifest, with the test-only keys.
#include "release/manifest_signature.h"

#include "release/manifest_limits.h"
#include "test_keys.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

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

// Past the limit a JSON number no longer names one serial, so the largest exact one is the last taken.
TEST_F(SignedManifest, SerialsEndAtTheLastExactNumber) {
    for (const std::uint64_t serial : {exact_number_limit - 1, exact_number_limit}) {
        SCOPED_TRACE(serial);
        const std::string manifest = "{\"serial\": " + std::to_string(serial) + ", \"windows\": {}}";
        const manifest_verdict verdict = check(manifest, signed_by("a", manifest));
        EXPECT_EQ(verdict.accepted, serial < exact_number_limit) << verdict.refusal;
        if (verdict.accepted) {
            EXPECT_EQ(verdict.serial, serial);
        }
    }
}

}  // namespace
