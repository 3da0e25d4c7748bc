// torvale-release's signed publications: the serial, the expiry and the signature file, and what
// lint says of a signed site.
#include "release/lint.h"
#include "release/manifest_signature.h"
#include "release/release.h"
#include "release/terminal_progress.h"
#include "test_keys.h"
#include "tool_fixtures.h"

#include <gtest/gtest.h>

namespace {

struct published {
    std::string manifest;
    std::string signature;
    bool has_signature = false;
};

published read_site(const std::filesystem::path& site) {
    const std::filesystem::path releases = site / "play" / "releases";
    return {scratch::read(releases / "manifest.json"), scratch::read(releases / "manifest.json.sig"),
            std::filesystem::exists(releases / "manifest.json.sig")};
}

std::uint64_t number_of(const std::string& manifest, const char* name) {
    json_value parsed;
    std::uint64_t number = 0;
    EXPECT_TRUE(parse_json(manifest.data(), manifest.size(), parsed));
    EXPECT_EQ(manifest_number(parsed, name, number), number_state::whole) << name;
    return number;
}

TEST(SignedPublish, SerialsGrowExpiryFollowsTheClockAndTheSignatureVerifies) {
    const std::filesystem::path folder = scratch::folder("signed_publish");
    scratch::write(folder / "build" / "torvale3d.exe", fixtures::filler(70000, 1));
    std::uint64_t digested = 0;
    release_input input{folder / "build", folder / "site", {}, {}, "1.0"};
    input.key = test_keys::private_pem_path("a");
    input.expires_days = 30;
    input.clock = 1'800'000'000;
    input.progress = [&digested](std::uint64_t done, std::uint64_t total) {
        EXPECT_LE(done, total);
        digested = done;
    };
    ASSERT_EQ(publish_release(input), std::vector<std::string>{});
    EXPECT_EQ(digested, 70000u);

    published site = read_site(folder / "site");
    EXPECT_EQ(number_of(site.manifest, "serial"), 1'800'000'000u);  // a new site: from the clock
    EXPECT_EQ(number_of(site.manifest, "expires"), 1'800'000'000u + 30 * 86400);
    const std::vector<p256_public_key> keys{test_keys::public_key("a")};
    EXPECT_TRUE(check_signed_manifest(site.manifest, site.signature, keys, 0, input.clock).accepted);
    EXPECT_EQ(lint_signature(site.manifest, site.signature, keys, input.clock), std::vector<std::string>{});

    // The next publication, by the next key and earlier by the clock, still has a higher serial.
    input.key = test_keys::private_pem_path("b");
    input.expires_days = 0;
    input.clock = 1'700'000'000;
    ASSERT_EQ(publish_release(input), std::vector<std::string>{});
    site = read_site(folder / "site");
    EXPECT_EQ(number_of(site.manifest, "serial"), 1'800'000'001u);
    EXPECT_EQ(site.manifest.find("\"expires\""), std::string::npos);
    EXPECT_TRUE(
        check_signed_manifest(site.manifest, site.signature, {test_keys::public_key("b")}, 1'800'000'000u, 0)
            .accepted);

    // Unsigned again: the old signature, which no longer matches, goes; the serial still grows.
    input.key.clear();
    ASSERT_EQ(publish_release(input), std::vector<std::string>{});
    site = read_site(folder / "site");
    EXPECT_FALSE(site.has_signature);
    EXPECT_EQ(number_of(site.manifest, "serial"), 1'800'000'002u);
}

TEST(SignedPublish, RefusesKeysItCannotSignWithAndPublishesNothing) {
    const std::filesystem::path folder = scratch::folder("signed_refusals");
    scratch::write(folder / "build" / "torvale3d.exe", "game");
    scratch::write(folder / "encrypted.pem",
                   "-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIIB\n-----END ENCRYPTED PRIVATE KEY-----\n");
    const struct {
        std::filesystem::path key;
        const char* problem;
    } cases[] = {
        {test_keys::public_pem_path("a"), "not an unencrypted P-256"},
        {folder / "encrypted.pem", "not an unencrypted P-256"},
        {folder / "missing.pem", "cannot be read"},
    };
    for (const auto& c : cases) {
        release_input input{folder / "build", folder / "site", {}, {}, "1.0"};
        input.key = c.key;
        const std::vector<std::string> problems = publish_release(input);
        ASSERT_EQ(problems.size(), 1u) << path_utf8(c.key);
        EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
        EXPECT_FALSE(std::filesystem::exists(folder / "site" / "play" / "releases" / "manifest.json"));
    }
}

TEST(SignedLint, NamesWhyLaunchersWithTheKeysRefuseTheSite) {
    const std::string body = "{\"version\":\"1\",\"serial\":3,\"expires\":500,\"windows\":{}}";
    const std::string signature = sign_manifest(body, test_keys::private_key("a"));
    const std::vector<p256_public_key> a{test_keys::public_key("a")};
    EXPECT_EQ(lint_signature(body, signature, a, 499), std::vector<std::string>{});
    const struct {
        std::string body;
        std::string signature;
        std::vector<p256_public_key> keys;
        std::int64_t now;
        const char* finding;
    } cases[] = {
        {body, signature, a, 500, "expired"},
        {body, signature, {test_keys::public_key("stranger")}, 0, "does not trust"},
        {body + " ", signature, a, 0, "does not match"},
        {body, "", a, 0, "no manifest signature"},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> findings = lint_signature(c.body, c.signature, c.keys, c.now);
        ASSERT_EQ(findings.size(), 1u) << c.finding;
        EXPECT_NE(findings[0].find(c.finding), std::string::npos) << findings[0];
        EXPECT_TRUE(findings[0].starts_with("signature: ")) << findings[0];
    }
    // Without keys lint still names a serial or an expiry that signed launchers cannot read.
    const std::vector<std::string> findings =
        lint_manifest("{\"version\":\"1\",\"serial\":\"7\",\"expires\":1.5,\"windows\":{\"files\":[]}}");
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_TRUE(findings[0].starts_with("serial: ")) << findings[0];
    EXPECT_TRUE(findings[1].starts_with("expires: ")) << findings[1];
}

TEST(TerminalProgress, Text) {
    EXPECT_EQ(progress_text(0, 0), "0 bytes of 0 bytes digested (100%)");
    EXPECT_EQ(progress_text(999, 2'000), "999 bytes of 2.0 kB digested (49%)");
    EXPECT_EQ(progress_text(1'500'000'000, 3'000'000'000), "1.5 GB of 3.0 GB digested (50%)");
}

}  // namespace
