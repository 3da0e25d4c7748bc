// The manifest signature file and the rule that accepts a signed manifest, with the test-only keys.
#include "release/manifest_signature.h"

#include "release/manifest_limits.h"
#include "test_keys.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A clock of a day in 2027, and a manifest that expires a day later.
constexpr std::int64_t today = 1'800'000'000;

// Holds a good manifest and the two trusted keys for the tests below. Tests sign with a key by
// name and check against the list, so "a" and "b" are accepted, while "stranger" can sign but is
// not in the list.
class SignedManifest : public testing::Test {
protected:
    // The expiry is today + 86400. The serial is the first 7 in the text, which the Rules test
    // relies on when it changes that one character.
    const std::string body = "{\"serial\": 7, \"expires\": 1800086400, \"windows\": {}}\n";
    const std::vector<p256_public_key> keys{test_keys::public_key("a"), test_keys::public_key("b")};

    // The defaults make the usual case short: a lowest serial of 0 rules out no serial, and the
    // clock stands a day before the body expires.
    manifest_verdict check(std::string_view manifest, std::string_view signature, std::uint64_t lowest = 0,
                           std::int64_t now = today) const {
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
    // Writing the parsed file again must give the same text, so nothing is lost or put in another
    // form on the way.
    EXPECT_EQ(signature_file_text(file), text);
    std::string crlf;
    // Turns each line end into CRLF. Such a file must still be read, although an extra empty line
    // at the end is refused below.
    for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_TRUE(read_signature_file(crlf, file));

    // Each entry spoils one thing in a good file: the final line end, a line too many, the
    // version, a key of capital letters, a signature in characters that do not belong there, and
    // one far too short. The pieces are found by searching the text, so they follow it if the key
    // changes.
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
    // Still well-formed JSON with a valid serial of 8, so only the signature can give the change
    // away.
    std::string changed = body;
    changed[changed.find('7')] = '8';
    // The members go directly in front of "windows", so each argument has to end with a comma and
    // a space.
    const auto manifest = [](const std::string& members) { return "{" + members + "\"windows\": {}}"; };
    const std::string other = "{\"serial\": 7, \"expires\": 1800086400, \"windows\": {\"files\": []}}";
    const std::string unserialled = manifest("\"expires\": 1800086400, ");
    const std::string fractional = manifest("\"serial\": 7.5, \"expires\": 1800086400, ");
    const std::string unexpiring = manifest("\"serial\": 7, ");
    const std::string odd_expiry = manifest("\"serial\": 7, \"expires\": \"soon\", ");
    // An hour of skew: expired only an hour after the time it names.
    const std::string expired =
        manifest("\"serial\": 7, \"expires\": " + std::to_string(today - 3600) + ", ");
    // With the hour added, this one ends at today + 1 and is still good. The manifest above ends
    // exactly at today and is already expired, so the two cases fix the boundary to the second.
    const std::string within_skew =
        manifest("\"serial\": 7, \"expires\": " + std::to_string(today - 3599) + ", ");
    // One manifest with its signature, the lowest serial allowed and the clock, then the expected
    // verdict. Kind and refusal have to agree: a null refusal goes with refusal_kind::none.
    struct rule_case {
        const char* what;
        std::string manifest;
        std::string signature;
        std::uint64_t lowest;
        std::int64_t now;
        refusal_kind kind;
        const char* refusal;  // nullptr: accepted
    };
    // A manifest with a bad member is signed over its own text, so the signature holds and the
    // check gets as far as the member. The lowest serial is inclusive: serial 7 passes with 7 and
    // is a rollback with 8. A clock of -1 means that there is none and skips the expiry, while a
    // real but too early clock is refused.
    const rule_case cases[] = {
        {"signed by a", body, signed_by("a", body), 0, today, refusal_kind::none, nullptr},
        {"signed by the next key", body, signed_by("b", body), 0, today, refusal_kind::none, nullptr},
        {"same serial again", body, signed_by("a", body), 7, today, refusal_kind::none, nullptr},
        {"one byte changed", changed, signed_by("a", body), 0, today, refusal_kind::signature,
         "does not match"},
        {"another manifest's signature", body, signed_by("a", other), 0, today, refusal_kind::signature,
         "does not match"},
        {"no signature", body, "", 0, today, refusal_kind::signature, "no manifest signature"},
        {"garbage", body, "garbage\n", 0, today, refusal_kind::signature, "malformed"},
        {"untrusted key", body, signed_by("stranger", body), 0, today, refusal_kind::signature,
         "does not trust"},
        {"older serial", body, signed_by("a", body), 8, today, refusal_kind::rollback, "older than 8"},
        {"no serial", unserialled, signed_by("a", unserialled), 0, today, refusal_kind::signature,
         "no whole \"serial\""},
        {"fractional serial", fractional, signed_by("a", fractional), 0, today, refusal_kind::signature,
         "no whole \"serial\""},
        {"no expiry", unexpiring, signed_by("a", unexpiring), 0, today, refusal_kind::signature,
         "no \"expires\""},
        {"odd expiry", odd_expiry, signed_by("a", odd_expiry), 0, today, refusal_kind::signature,
         "\"expires\""},
        {"expired", expired, signed_by("a", expired), 0, today, refusal_kind::expired, "expired"},
        {"expired, within the skew", within_skew, signed_by("a", within_skew), 0, today, refusal_kind::none,
         nullptr},
        {"a clock before this program", body, signed_by("a", body), 0, earliest_plausible_time - 1,
         refusal_kind::clock, "clock"},
        // No clock: what the key vouches for, whatever the expiry says or lacks.
        {"no clock, expired", expired, signed_by("a", expired), 0, -1, refusal_kind::none, nullptr},
        {"no clock, no expiry", unexpiring, signed_by("a", unexpiring), 0, -1, refusal_kind::none, nullptr},
    };
    for (const rule_case& c : cases) {
        SCOPED_TRACE(c.what);
        const manifest_verdict verdict = check(c.manifest, c.signature, c.lowest, c.now);
        EXPECT_EQ(verdict.accepted, c.refusal == nullptr) << verdict.refusal;
        EXPECT_EQ(verdict.kind, c.kind);
        if (c.refusal != nullptr) {
            EXPECT_NE(verdict.refusal.find(c.refusal), std::string::npos) << verdict.refusal;
        } else {
            // All accepted manifests here carry serial 7, and a new accepted case has to do the
            // same.
            EXPECT_EQ(verdict.serial, 7u);
        }
    }
}

// Past the limit a JSON number no longer names one serial, so the largest exact one is the last taken.
TEST_F(SignedManifest, SerialsEndAtTheLastExactNumber) {
    // Tries the last serial taken and the first one refused, so a limit moved by one in either
    // direction fails.
    for (const std::uint64_t serial : {exact_number_limit - 1, exact_number_limit}) {
        SCOPED_TRACE(serial);
        // Written from the integer, so the text has every digit. The signature is made over this
        // text, which leaves the serial as the only reason to refuse.
        const std::string manifest =
            "{\"serial\": " + std::to_string(serial) + ", \"expires\": 1800086400, \"windows\": {}}";
        const manifest_verdict verdict = check(manifest, signed_by("a", manifest));
        EXPECT_EQ(verdict.accepted, serial < exact_number_limit) << verdict.refusal;
        if (verdict.accepted) {
            EXPECT_EQ(verdict.serial, serial);
        }
    }
}

}  // namespace
