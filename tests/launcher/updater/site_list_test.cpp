// A launcher built with several sites: which failures of the first one send the run to the next,
// what the player is told when no site serves a usable release, and what reaches the game folder.

#include "common/log.h"
#include "launcher/updater/update_worker.h"
#include "release/manifest_signature.h"
#include "scratch.h"
#include "test_keys.h"
#include "test_release.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <numeric>
#include <string>
#include <vector>

namespace {

using test_release::state;

const std::string old_game = "the game as installed";
const std::string new_game = "the game as published, a little longer";
const std::string behind_words =
    "The update site is behind your game. You can play; Torvale looks again next time.";

std::string signed_by(const char* name, std::string_view body) {
    return sign_manifest(body, test_keys::private_key(name));
}

// Publishes `game` as release `serial` on `site`, with its signature.
void publish(const test_release::release& site, std::uint64_t serial, const std::string& game) {
    const std::string body = "{\"serial\":" + std::to_string(serial) +
                             ",\"expires\":" + std::to_string(seconds_now() + 3600) + ",\"version\":\"" +
                             std::to_string(serial) + "\",\"windows\":{\"files\":[" +
                             site.publish("torvale3d.exe", game, "files/game") + "]}}";
    site.put_manifest(body);
    site.put("releases/manifest.json.sig", signed_by("a", body));
}

struct site_run {
    update_result result;
    std::vector<std::string> messages;
    std::vector<std::uint32_t> waits;
    std::vector<std::string> log;
};

// One run on `game` asking `sites` in order, with the product's figures but waits only counted;
// the network says `verdict` of itself when asked.
site_run run_sites(const std::vector<std::string>& sites, const std::filesystem::path& game,
                   network_verdict verdict = network_verdict::unknown) {
    site_run ran;
    test_release::recorder posted;
    update_context context;
    context.site_base_url = sites.front();
    context.next_sites.assign(sites.begin() + 1, sites.end());
    context.game_folder = game;
    context.keys = std::vector<p256_public_key>{test_keys::public_key("a")};
    context.post = posted.sink();
    context.network = [verdict] { return verdict; };
    context.retry.jitter_percent = 0;
    context.wait = [&ran](std::uint32_t wait_ms, const std::string&) { ran.waits.push_back(wait_ms); };
    set_log_sink([&ran](std::string_view line) { ran.log.emplace_back(line); });
    ran.result = update_worker(context);
    set_log_sink({});
    ran.messages = posted.messages;
    return ran;
}

// A game folder holding `game`, that last accepted release `serial`.
std::filesystem::path installed(const std::string& name, const std::string& game, std::uint64_t serial) {
    const std::filesystem::path folder = scratch::folder("sites_" + name) / "game";
    std::filesystem::create_directories(folder);
    scratch::write(folder / "torvale3d.exe", game);
    scratch::write(folder / "manifest.serial", std::to_string(serial));
    return folder;
}

// The names in a folder, but the update lock a run on Linux leaves behind.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename() != folder_lock_name) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool logged(const std::vector<std::string>& log, const std::string& part) {
    for (const std::string& line : log)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

TEST(SiteList, AFirstSiteThatFailsTheRunIsLeftForTheNext) {
    struct failing_site {
        const char* name;
        // The first site's address, given its release (which it may leave empty).
        std::function<std::string(const test_release::release&)> first;
        std::uint32_t longest_waiting_ms;  // every wait spent on the first site together, at most
    };
    const failing_site cases[] = {
        {"refused", [](const test_release::release&) { return std::string("http://127.0.0.1:1/"); }, 0},
        {"unknown_host",
         [](const test_release::release&) { return std::string("http://torvale-test.invalid/"); }, 0},
        // The site speaks plain HTTP where TLS is asked for: the handshake fails.
        {"tls_failure",
         [](const test_release::release& first) {
             publish(first, 20, new_game);
             const std::string plain = first.site_base_url();
             return "https" + plain.substr(plain.find(':'));
         },
         0},
        // 1 s, 2 s and 4 s before the second, third and fourth attempt, then the next site.
        {"busy_for_ever",
         [](const test_release::release& first) {
             publish(first, 20, new_game);
             return first.site_base_url("~503/");
         },
         7'000},
        // A server asking for more than the site's time is not waited for at all.
        {"busy_for_a_minute",
         [](const test_release::release& first) {
             publish(first, 20, new_game);
             return first.site_base_url("~503/~after-60/");
         },
         0},
        // Busy only for the game's file, after the manifest came: left in the middle of the files.
        {"busy_for_the_files",
         [](const test_release::release& first) {
             publish(first, 20, new_game);
             return first.site_base_url("~only=game/~503/");
         },
         7'000},
        // Answered with a web page, as a network asking to sign in answers.
        {"web_page",
         [](const test_release::release& first) {
             first.put_manifest("<!DOCTYPE html><html><body>Sign in</body></html>");
             return first.site_base_url();
         },
         0},
        // Still on the previous release: the player's own is newer, and the next site has it.
        {"behind",
         [](const test_release::release& first) {
             publish(first, 18, old_game);
             return first.site_base_url();
         },
         0},
    };
    for (const failing_site& c : cases) {
        SCOPED_TRACE(c.name);
        const test_release::release first(std::string("sites/") + c.name + "/first/");
        const test_release::release second(std::string("sites/") + c.name + "/second/");
        publish(second, 20, new_game);
        const std::string first_url = c.first(first);
        const std::filesystem::path game = installed(c.name, old_game, 19);

        const site_run ran = run_sites({first_url, second.site_base_url()}, game);
        EXPECT_EQ(ran.result.end, update_end::ready) << ran.result.failure;
        EXPECT_EQ(ran.messages.back(), state("ready", "Ready to play", 1, 1));
        EXPECT_EQ(scratch::read(game / "torvale3d.exe"), new_game);
        EXPECT_EQ(scratch::read(game / "manifest.serial"), "20");
        EXPECT_LE(std::accumulate(ran.waits.begin(), ran.waits.end(), 0u), c.longest_waiting_ms);
        EXPECT_TRUE(logged(ran.log, "leaving " + first_url + " for " + second.site_base_url()));
        EXPECT_EQ(second.requests("releases/files/").size(), 1u);
    }
}

TEST(SiteList, ASiteBehindThePlayerIsRefusedButOnlyTheNextSiteFetchesAnything) {
    // The player is on release 20; the first site still serves 19, the second serves 20.
    const test_release::release first("sites/lagging/first/");
    const test_release::release second("sites/lagging/second/");
    publish(first, 19, old_game);
    publish(second, 20, new_game);
    const std::filesystem::path game = installed("lagging", new_game, 20);

    const site_run both = run_sites({first.site_base_url(), second.site_base_url()}, game);
    EXPECT_EQ(both.result.end, update_end::ready) << both.result.failure;
    EXPECT_TRUE(first.requests("releases/files/").empty());
    EXPECT_TRUE(second.requests("releases/files/").empty());

    // With only the lagging site: refused, the game playable and untouched.
    const site_run alone = run_sites({first.site_base_url()}, game);
    EXPECT_EQ(alone.result.end, update_end::manifest_refused);
    EXPECT_EQ(alone.messages.back(), state("offline", behind_words, 0, 0));
    EXPECT_EQ(scratch::read(game / "torvale3d.exe"), new_game);
    EXPECT_EQ(scratch::read(game / "manifest.serial"), "20");
    EXPECT_TRUE(first.requests("releases/files/").empty());
}

// A single site: what the player is told, and that nothing in the game folder changed.
TEST(SiteList, ALoneSiteThatCannotServeTheRunSaysWhatToDo) {
    const std::string sign_in =
        "Your network asks you to sign in. Open a web page to sign in, then press Retry.";
    const std::string site_page = "The update site sent a web page instead of the update. Try again later.";
    struct lone_site {
        const char* name;
        std::string manifest;  // served as the manifest, unsigned; "" for none
        bool game_present;
        update_end end;
        const char* state;
        std::string words;
        const char* behaviours = "";                         // the test site's words for the requests
        network_verdict verdict = network_verdict::unknown;  // what the network says of itself
    };
    const lone_site cases[] = {
        {"portal", "<html><head><title>Wi-Fi</title></head></html>", true, update_end::no_manifest, "offline",
         sign_in},
        {"portal_no_game", "<html></html>", false, update_end::no_manifest, "failed", sign_in},
        {"portal_blanks", "\xEF\xBB\xBF\r\n  <!doctype html>", true, update_end::no_manifest, "offline",
         sign_in},
        // A sign-in page need not begin with "<"; the server still says what it is.
        {"portal_by_type", "Please sign in to use this network.", true, update_end::no_manifest, "offline",
         sign_in, "~html/"},
        {"portal_by_type_json", "{\"windows\":{\"files\":[]}}", true, update_end::no_manifest, "offline",
         sign_in, "~only=manifest.json/~html/"},
        // The network's own verdict chooses the words; the request was made all the same.
        {"portal_said_offline", "<html></html>", true, update_end::no_manifest, "offline", sign_in, "",
         network_verdict::no_internet},
        {"page_while_online", "<html></html>", true, update_end::no_manifest, "offline", site_page, "",
         network_verdict::internet},
        // A manifest that arrived but cannot be read keeps the words it had.
        {"unreadable", "{\"windows\":", true, update_end::manifest_refused, "offline",
         "The published version could not be verified. Try again later."},
    };
    for (const lone_site& c : cases) {
        SCOPED_TRACE(c.name);
        const test_release::release site(std::string("sites/lone/") + c.name + "/");
        site.put_manifest(c.manifest);
        site.put_notes(c.manifest);
        std::filesystem::path game = scratch::folder(std::string("sites_lone_") + c.name) / "game";
        std::filesystem::create_directories(game);
        if (c.game_present) game = installed(std::string("lone_") + c.name, old_game, 19);
        const std::vector<std::string> before = names_in(game);

        const site_run ran = run_sites({site.site_base_url(c.behaviours)}, game, c.verdict);
        EXPECT_EQ(ran.result.end, c.end);
        EXPECT_FALSE(site.requests("releases/manifest.json").empty());
        EXPECT_EQ(ran.messages.back(), state(c.state, c.words, 0, 0));
        EXPECT_EQ(names_in(game), before);
        if (c.game_present) {
            EXPECT_EQ(scratch::read(game / "manifest.serial"), "19");
        }
        // Nothing is asked after a web page: the signature, asked first, and the manifest only.
        if (c.end == update_end::no_manifest) {
            EXPECT_TRUE(site.requests("releases/manifests/").empty());
            EXPECT_TRUE(site.requests("releases/files/").empty());
        }
    }
}

TEST(SiteList, WhenEverySiteFailsTheLastOneSaysWhy) {
    const test_release::release busy("sites/all_down/busy/");
    publish(busy, 20, new_game);
    const std::filesystem::path game = installed("all_down", old_game, 19);
    const site_run ran = run_sites({"http://127.0.0.1:1/", busy.site_base_url("~503/")}, game);
    EXPECT_EQ(ran.result.end, update_end::no_manifest);
    EXPECT_EQ(ran.messages.back(),
              state("offline", "The world could not be reached to look for updates.", 0, 0));
    // The last site is asked as a lone site is: every attempt of the rule.
    EXPECT_EQ(busy.requests("releases/manifest.json").size(), retry_figures{}.attempts);
    EXPECT_EQ(scratch::read(game / "torvale3d.exe"), old_game);
}

}  // namespace
