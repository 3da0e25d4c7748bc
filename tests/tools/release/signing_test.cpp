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

    // The next publication, by the next key trusting the current one and earlier by the clock,
    // still has a higher serial.
    input.key = test_keys::private_pem_path("b");
    input.trusted = {test_keys::public_key("a")};
    input.expires_days = 1;
    input.clock = 1'700'000'000;
    ASSERT_EQ(publish_release(input), std::vector<std::string>{});
    site = read_site(folder / "site");
    EXPECT_EQ(number_of(site.manifest, "serial"), 1'800'000'001u);
    EXPECT_EQ(number_of(site.manifest, "expires"), 1'700'000'000u + 86400);
    EXPECT_TRUE(
        check_signed_manifest(site.manifest, site.signature, {test_keys::public_key("b")}, 1'800'000'000u, -1)
            .accepted);

    // Unsigned onto a signed site: every launcher with keys would stop updating, so only on purpose.
    input.key.clear();
    const std::vector<std::string> refused = publish_release(input);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].find("manifest.json.sig"), std::string::npos) << refused[0];
    EXPECT_NE(refused[0].find("--unsigned"), std::string::npos) << refused[0];
    EXPECT_EQ(read_site(folder / "site").manifest, site.manifest);
    EXPECT_EQ(read_site(folder / "site").signature, site.signature);

    // Unsigned on purpose: the old signature, which no longer matches, goes; the serial still grows.
    input.unsigned_on_purpose = true;
    ASSERT_EQ(publish_release(input), std::vector<std::string>{});
    site = read_site(folder / "site");
    EXPECT_FALSE(site.has_signature);
    EXPECT_EQ(number_of(site.manifest, "serial"), 1'800'000'002u);
}

// What an attacker (or an old tool) left in the site folder, and the signature beside it.
void plant(const std::filesystem::path& site, const std::string& body, const std::string& signature) {
    const std::filesystem::path releases = site / "play" / "releases";
    scratch::write(releases / "manifest.json", body);
    if (!signature.empty()) scratch::write(releases / "manifest.json.sig", signature);
}

std::string manifest_with(std::uint64_t serial, const std::string& more = "") {
    return "{\"version\":\"0\",\"serial\":" + std::to_string(serial) + more + ",\"windows\":{\"files\":[]}}";
}

std::string signed_by(const char* key, const std::string& body) {
    return sign_manifest(body, test_keys::private_key(key));
}

TEST(SignedPublish, OnlyASiteManifestTheKeysVerifyCountsForTheNextSerial) {
    constexpr std::uint64_t clock = 1'800'000'000;
    constexpr std::uint64_t planted = 9'007'199'254'740'990;
    const std::string five = manifest_with(5);
    const std::string ahead_expired = manifest_with(clock + 100, ",\"expires\":1");
    const struct {
        const char* label;
        std::string body;       // empty: the site holds no manifest
        std::string signature;  // empty: none beside it
        std::vector<std::string> trusted;
        std::uint64_t serial;
        const char* warning;  // empty: none
    } cases[] = {
        {"new_site", "", "", {}, clock, ""},
        {"planted_unsigned", manifest_with(planted), "", {}, clock, "gives no manifest signature"},
        {"planted_by_stranger",
         manifest_with(planted),
         signed_by("stranger", manifest_with(planted)),
         {},
         clock,
         "does not trust"},
        {"changed_after_signing", manifest_with(planted), signed_by("a", five), {}, clock, "does not match"},
        {"behind_the_clock", five, signed_by("a", five), {}, clock, ""},
        {"ahead_and_expired", ahead_expired, signed_by("a", ahead_expired), {}, clock + 101, ""},
        {"by_a_trusted_key",
         manifest_with(clock + 7),
         signed_by("b", manifest_with(clock + 7)),
         {"b"},
         clock + 8,
         ""},
        {"by_an_untrusted_key",
         manifest_with(clock + 7),
         signed_by("b", manifest_with(clock + 7)),
         {},
         clock,
         "does not trust"},
    };
    for (const auto& c : cases) {
        const std::filesystem::path folder = scratch::folder(std::string("serial_") + c.label);
        scratch::write(folder / "build" / "torvale3d.exe", "game");
        if (!c.body.empty()) plant(folder / "site", c.body, c.signature);
        release_input input{folder / "build", folder / "site", {}, {}, "1.0"};
        input.key = test_keys::private_pem_path("a");
        input.expires_days = 7;
        input.clock = clock;
        for (const std::string& name : c.trusted) input.trusted.push_back(test_keys::public_key(name));
        // A manifest the keys do not verify cannot vouch for a launcher entry: said outright.
        input.no_launcher = true;
        std::vector<std::string> warnings;
        input.warn = [&warnings](const std::string& warning) {
            // Besides the serial's: the launcher check's note and the hint to trust another signer.
            if (warning.find("names no launcher") == std::string::npos &&
                warning.find("signed by another key") == std::string::npos)
                warnings.push_back(warning);
        };
        ASSERT_EQ(publish_release(input), std::vector<std::string>{}) << c.label;

        const published site = read_site(folder / "site");
        EXPECT_EQ(number_of(site.manifest, "serial"), c.serial) << c.label;
        EXPECT_TRUE(check_signed_manifest(site.manifest, site.signature, {test_keys::public_key("a")},
                                          c.serial, clock)
                        .accepted)
            << c.label;
        if (*c.warning == '\0') {
            EXPECT_EQ(warnings, std::vector<std::string>{}) << c.label;
        } else {
            ASSERT_EQ(warnings.size(), 1u) << c.label;
            EXPECT_NE(warnings[0].find("does not count for the serial"), std::string::npos) << warnings[0];
            EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
        }
    }
}

TEST(Publish, NoSerialFollowsTheHighestALauncherReads) {
    constexpr std::uint64_t highest = (std::uint64_t{1} << 53) - 1;
    const std::filesystem::path folder = scratch::folder("serial_highest");
    scratch::write(folder / "build" / "torvale3d.exe", "game");
    release_input input{folder / "build", folder / "site", {}, {}, "1.0"};
    input.clock = 1'800'000'000;

    // Unsigned, the site's serial is all there is: it is followed up to the last one, never wrapped.
    plant(folder / "site", manifest_with(highest - 1), "");
    ASSERT_EQ(publish_release(input), std::vector<std::string>{});
    const std::string last = read_site(folder / "site").manifest;
    EXPECT_EQ(number_of(last, "serial"), highest);
    std::vector<std::string> problems = publish_release(input);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("no later release can follow"), std::string::npos) << problems[0];
    EXPECT_EQ(read_site(folder / "site").manifest, last);

    // Signed, a verified last serial stops the publication the same way.
    const std::string body = manifest_with(highest);
    plant(folder / "site", body, signed_by("a", body));
    input.key = test_keys::private_pem_path("a");
    input.expires_days = 7;
    problems = publish_release(input);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("no later release can follow"), std::string::npos) << problems[0];
    EXPECT_EQ(read_site(folder / "site").manifest, body);
}

TEST(SignedPublish, RefusesKeysItCannotSignWithAndPublishesNothing) {
    const std::filesystem::path folder = scratch::folder("signed_refusals");
    scratch::write(folder / "build" / "torvale3d.exe", "game");
    scratch::write(folder / "encrypted.pem",
                   "-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIIB\n-----END ENCRYPTED PRIVATE KEY-----\n");
    const struct {
        std::filesystem::path key;
        std::uint64_t expires_days;
        const char* problem;
    } cases[] = {
        {test_keys::public_pem_path("a"), 7, "not an unencrypted P-256"},
        {folder / "encrypted.pem", 7, "not an unencrypted P-256"},
        {folder / "missing.pem", 7, "cannot be read"},
        {test_keys::private_pem_path("a"), 0, "needs --expires"},
    };
    for (const auto& c : cases) {
        release_input input{folder / "build", folder / "site", {}, {}, "1.0"};
        input.key = c.key;
        input.expires_days = c.expires_days;
        const std::vector<std::string> problems = publish_release(input);
        ASSERT_EQ(problems.size(), 1u) << path_utf8(c.key);
        EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
        EXPECT_FALSE(std::filesystem::exists(folder / "site" / "play" / "releases" / "manifest.json"));
    }
}

// A launcher as a build with release keys holds them: each key's PEM with its base64 body on one line.
std::string launcher_with_keys(const std::vector<std::string>& names) {
    std::string body = "launcher code ";
    for (const std::string& name : names)
        body += "-----BEGIN PUBLIC KEY-----\n" + base64_encode(public_key_der(test_keys::public_key(name))) +
                "\n-----END PUBLIC KEY-----\n";
    return fixtures::windows_x64_executable(body + " more code");
}

// Players take a release only through a launcher carrying the key that signed it.
TEST(SignedPublish, RefusesAKeyTheSitesLaunchersDoNotCarryUnlessNewOnPurpose) {
    const std::filesystem::path folder = scratch::folder("launcher_keys");
    scratch::write(folder / "build" / "torvale3d.exe", "game");
    scratch::write(folder / "a.exe", launcher_with_keys({"a"}));
    scratch::write(folder / "ab.exe", launcher_with_keys({"a", "b"}));
    scratch::write(folder / "b.exe", launcher_with_keys({"b"}));
    const auto publish = [&](const char* key, const char* launcher, bool new_key,
                             std::vector<std::string>* warnings) {
        release_input input{folder / "build", folder / "site", folder / launcher, {}, "1"};
        input.key = test_keys::private_pem_path(key);
        input.trusted = {test_keys::public_key("a")};
        input.expires_days = 7;
        input.new_key = new_key;
        if (warnings) input.warn = [warnings](const std::string& warning) { warnings->push_back(warning); };
        std::string text;
        for (const std::string& problem : publish_release(input)) text += problem + "\n";
        return text;
    };
    // A new site names no launcher yet: nothing to check it against, said so.
    std::vector<std::string> warnings;
    ASSERT_EQ(publish("a", "a.exe", false, &warnings), "");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("names no launcher"), std::string::npos) << warnings[0];

    const std::string first = read_site(folder / "site").manifest;
    const struct {
        const char* key;
        const char* launcher;
        const char* says;
    } refused[] = {
        {"b", "ab.exe", "the launcher the site names now"},  // players still run a.exe
        {"a", "b.exe", "b.exe does not carry the signing key"},
    };
    for (const auto& c : refused) {
        const std::string text = publish(c.key, c.launcher, false, nullptr);
        EXPECT_NE(text.find(c.says), std::string::npos) << c.launcher << ":\n" << text;
        EXPECT_NE(text.find("--new-key"), std::string::npos) << text;
        EXPECT_EQ(read_site(folder / "site").manifest, first) << c.launcher;
    }
    // The rotation's first step, then the next key: each time the site's launcher carries it.
    ASSERT_EQ(publish("a", "ab.exe", false, nullptr), "");
    ASSERT_EQ(publish("b", "ab.exe", false, nullptr), "");
    // Told on purpose, a key no launcher carries yet is taken.
    ASSERT_EQ(publish("stranger", "a.exe", true, nullptr), "");
}

TEST(SignedLint, NamesWhyLaunchersWithTheKeysRefuseTheSite) {
    constexpr std::int64_t expires = 1'800'000'000;
    const std::string body =
        "{\"version\":\"1\",\"serial\":3,\"expires\":" + std::to_string(expires) + ",\"windows\":{}}";
    const std::string signature = sign_manifest(body, test_keys::private_key("a"));
    const std::vector<p256_public_key> a{test_keys::public_key("a")};
    EXPECT_EQ(lint_signature(body, signature, a, expires - 1), std::vector<std::string>{});
    const struct {
        std::string body;
        std::string signature;
        std::vector<p256_public_key> keys;
        std::int64_t now;
        const char* finding;
    } cases[] = {
        {body, signature, a, expires + allowed_clock_skew_seconds, "expired"},
        {body, signature, {test_keys::public_key("stranger")}, expires - 1, "does not trust"},
        {body + " ", signature, a, expires - 1, "does not match"},
        {body, "", a, expires - 1, "no manifest signature"},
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
