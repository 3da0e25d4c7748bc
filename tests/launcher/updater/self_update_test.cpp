// The launcher's own update: when a new launcher is fetched, and how it is swapped in.

#include "launcher/updater/self_update.h"

#include "launcher/updater/manifest.h"
#include "scratch.h"
#include "test_release.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

json_value manifest_with_launcher(const std::string& launcher_json) {
    json_value manifest;
    const std::string body = "{\"windows\":{" + launcher_json + "}}";
    EXPECT_TRUE(parse_manifest(body, manifest)) << body;
    return manifest;
}

// What the update run does for the launcher: fetches it when it is due, asking once.
bool self_update(const std::string& site_base_url, const json_value& manifest,
                 const std::filesystem::path& launcher) {
    return launcher_due(manifest, launcher) &&
           fetch_launcher(site_base_url, manifest, launcher, single_attempt());
}

std::string launcher_json(const std::string& sha256, const std::string& path) {
    return "\"launcher\":{\"sha256\":\"" + sha256 + "\",\"path\":\"" + path + "\"}";
}

// A site can make the launcher keep no more than the manifest lists, and an entry that lists no
// size (older sites) still has a bound.
TEST(SelfUpdate, TheDownloadIsBoundedByTheListedSizeOrTheCap) {
    const test_release::release site("self/bound/");
    const std::string newest = "MZ the newest launcher";
    site.put("releases/Torvale.exe", newest);
    const auto folder = scratch::folder("bound");
    const auto launcher = folder / "Torvale.exe";
    scratch::write(launcher, "MZ running");
    const std::string digest = sha256_of(newest);
    const auto entry = [&](const std::string& path, const std::string& size) {
        return "\"launcher\":{\"sha256\":\"" + digest + "\",\"path\":\"" + path + "\"" +
               (size.empty() ? "" : ",\"size\":" + size) + "}";
    };

    EXPECT_FALSE(
        self_update(site.site_base_url(), manifest_with_launcher(entry("Torvale.exe", "8")), launcher));
    EXPECT_FALSE(scratch::exists(folder / "Torvale.exe.new"));
    // Announced as 10^12 bytes: refused before anything is written, size listed or not.
    for (const std::string& size : {std::string("22"), std::string()}) {
        EXPECT_FALSE(self_update(site.site_base_url("~hugelength/"),
                                 manifest_with_launcher(entry("Torvale.exe", size)), launcher))
            << size;
        EXPECT_FALSE(scratch::exists(folder / "Torvale.exe.new"));
    }
    EXPECT_TRUE(
        self_update(site.site_base_url(), manifest_with_launcher(entry("Torvale.exe", "22")), launcher));
    EXPECT_EQ(scratch::read(folder / "Torvale.exe.new"), newest);
}

TEST(SelfUpdate, FetchesOnlyAPublishedLauncherThatDiffers) {
    const test_release::release site("self/fetch/");
    const std::string running = "MZ running", newest = "MZ newest";
    site.put("releases/Torvale.exe", newest);
    const auto folder = scratch::folder("fetch");
    const auto launcher = folder / "Torvale.exe";
    const auto fresh = folder / "Torvale.exe.new";
    scratch::write(launcher, running);

    // Nothing published, or this very launcher: nothing is fetched or written.
    for (const std::string& json : {std::string("\"files\":[]"), launcher_json("", "Torvale.exe"),
                                    launcher_json(sha256_of(running), "Torvale.exe")}) {
        EXPECT_FALSE(self_update(site.site_base_url(), manifest_with_launcher(json), launcher)) << json;
        EXPECT_FALSE(scratch::exists(fresh));
    }
    EXPECT_TRUE(site.requests().empty());

    // A newer one lands verified beside the running one, over any leftover.
    scratch::write(fresh, "a leftover from an earlier attempt");
    EXPECT_TRUE(self_update(site.site_base_url(),
                            manifest_with_launcher(launcher_json(sha256_of(newest), "Torvale.exe")),
                            launcher));
    EXPECT_EQ(scratch::read(fresh), newest);
    EXPECT_EQ(scratch::read(launcher), running);

    // A digest in capitals never verifies, and what did not verify does not stay.
    std::filesystem::remove(fresh);
    std::string upper = sha256_of(newest);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_FALSE(self_update(site.site_base_url(),
                             manifest_with_launcher(launcher_json(upper, "Torvale.exe")), launcher));
    EXPECT_FALSE(scratch::exists(fresh));
    EXPECT_FALSE(self_update(site.site_base_url(),
                             manifest_with_launcher(launcher_json(sha256_of(newest), "missing.exe")),
                             launcher));
    EXPECT_FALSE(scratch::exists(fresh));

    // A launcher that cannot be read counts as different.
    EXPECT_TRUE(self_update(site.site_base_url(),
                            manifest_with_launcher(launcher_json(sha256_of(newest), "Torvale.exe")),
                            folder / "Gone.exe"));
    EXPECT_EQ(scratch::read(folder / "Gone.exe.new"), newest);
}

struct starts {
    std::vector<std::filesystem::path> seen;
    std::vector<std::string> bytes;
    bool succeed = true;
    std::function<bool(const std::filesystem::path&)> start() {
        return [this](const std::filesystem::path& path) {
            seen.push_back(path);
            bytes.push_back(scratch::read(path));
            return succeed;
        };
    }
};

TEST(SwapLauncher, MovesTheOldAsideStartsTheNewOrPutsTheOldBack) {
    const auto folder = scratch::folder("swap");
    const auto launcher = folder / "Torvale.exe";
    const auto old = folder / "Torvale.exe.old", fresh = folder / "Torvale.exe.new";

    // Success: the new launcher runs under the launcher's name; the old one waits as ".old".
    scratch::write(launcher, "old");
    scratch::write(fresh, "new");
    scratch::write(old, "older, left by an earlier swap");
    starts ok;
    EXPECT_TRUE(swap_launcher(launcher, sha256_of("new"), ok.start()));
    EXPECT_EQ(ok.seen, std::vector<std::filesystem::path>{launcher});
    EXPECT_EQ(ok.bytes, std::vector<std::string>{"new"});
    EXPECT_EQ(scratch::read(launcher), "new");
    EXPECT_EQ(scratch::read(old), "old");
    EXPECT_FALSE(scratch::exists(fresh));

    // The new launcher does not start: the old one is back under its name and the new one gone.
    std::filesystem::remove(old);
    scratch::write(launcher, "old");
    scratch::write(fresh, "new");
    starts refused;
    refused.succeed = false;
    EXPECT_FALSE(swap_launcher(launcher, sha256_of("new"), refused.start()));
    EXPECT_EQ(refused.seen.size(), 1u);
    EXPECT_EQ(scratch::read(launcher), "old");
    EXPECT_FALSE(scratch::exists(old));
    EXPECT_FALSE(scratch::exists(fresh));

    // No ".new": nothing is started and the old launcher is back.
    starts none;
    EXPECT_FALSE(swap_launcher(launcher, sha256_of("new"), none.start()));
    EXPECT_TRUE(none.seen.empty());
    EXPECT_EQ(scratch::read(launcher), "old");
    EXPECT_FALSE(scratch::exists(old));
}

// The new launcher lies on disk between the run's check and the swap: what lies there at the
// swap must still be what the manifest listed, or nothing moves and nothing starts.
TEST(SwapLauncher, ANewLauncherChangedSinceItsCheckIsNeverStarted) {
    const auto folder = scratch::folder("changed");
    const auto launcher = folder / "Torvale.exe";
    scratch::write(launcher, "running");
    scratch::write(folder / "Torvale.exe.new", "put there by someone else");
    starts never;
    EXPECT_FALSE(swap_launcher(launcher, sha256_of("the verified launcher"), never.start()));
    EXPECT_TRUE(never.seen.empty());
    EXPECT_EQ(scratch::read(launcher), "running");
    EXPECT_FALSE(scratch::exists(folder / "Torvale.exe.new"));
    EXPECT_FALSE(scratch::exists(folder / "Torvale.exe.old"));
}

TEST(SwapLauncher, ALeftoverThatCannotBeDeletedNeverReplacesTheLauncher) {
    const auto folder = scratch::folder("stuck");
    const auto launcher = folder / "Torvale.exe";
    std::filesystem::create_directories(folder / "Torvale.exe.old" / "busy");
    scratch::write(launcher, "running");
    scratch::write(folder / "Torvale.exe.new", "new");
    starts never;
    EXPECT_FALSE(swap_launcher(launcher, sha256_of("new"), never.start()));
    EXPECT_TRUE(never.seen.empty());
    EXPECT_EQ(scratch::read(launcher), "running");
    EXPECT_EQ(scratch::read(folder / "Torvale.exe.new"), "new");
}

TEST(SwapLauncher, AReleaseThatFailedToStartIsNotFetchedAgainByThisProcess) {
    const test_release::release site("self/refused/");
    const std::string broken = "MZ a launcher that does not start", fixed = "MZ the next release";
    site.put("releases/broken.exe", broken);
    site.put("releases/fixed.exe", fixed);
    const auto folder = scratch::folder("refused");
    const auto launcher = folder / "Torvale.exe";
    scratch::write(launcher, "MZ running");
    const json_value publishes_broken =
        manifest_with_launcher(launcher_json(sha256_of(broken), "broken.exe"));

    ASSERT_TRUE(self_update(site.site_base_url(), publishes_broken, launcher));
    starts refused;
    refused.succeed = false;
    EXPECT_FALSE(swap_launcher(launcher, sha256_of(broken), refused.start()));
    EXPECT_EQ(scratch::read(launcher), "MZ running");

    // The next run goes on to the game's files instead of fetching and trying the same bytes.
    const std::size_t asked = site.requests().size();
    EXPECT_FALSE(self_update(site.site_base_url(), publishes_broken, launcher));
    EXPECT_EQ(site.requests().size(), asked);
    EXPECT_FALSE(scratch::exists(folder / "Torvale.exe.new"));

    // Another release is fetched as usual.
    EXPECT_TRUE(self_update(site.site_base_url(),
                            manifest_with_launcher(launcher_json(sha256_of(fixed), "fixed.exe")), launcher));
}

}  // namespace
