// The site's texts asked again with the validators of the copies a verified run kept: a 304
// reuses the copy, which meets every rule again; anything else is fetched whole as before.

#include "launcher/updater/kept_text.h"

#include "launcher/updater/update_worker.h"
#include "release/launcher_names.h"
#include "release/manifest_signature.h"
#include "scratch.h"
#include "test_keys.h"
#include "test_release.h"
#include "test_site.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the updater twice on one game folder against a test site and reads from the site's request
// log whether the second run got a 304, got a 200 or did not ask. publish puts up a signed
// release, age moves its file times back so that kept copies may be asked about, and last_statuses
// looks only at requests after a mark taken between the runs. The last test needs no site: it
// checks the stored copy and the date rules directly.
const std::string game_bytes = "the game as published";
const std::string notes = R"([{"title":"2","items":["a change"]}])";

release_keys trusted() {
    return std::vector<p256_public_key>{test_keys::public_key("a")};
}

// A signed release with notes below `prefix`, expiring `lifetime` seconds from now.
void publish(const test_release::release& site, const std::string& version, std::int64_t lifetime) {
    // The serial stays 7 whatever the version, so a republished release differs in its version and
    // expiry, not its serial. A negative lifetime gives an expiry already past.
    const std::string body = "{\"serial\":7,\"expires\":" + std::to_string(seconds_now() + lifetime) +
                             ",\"version\":\"" + version + "\",\"windows\":{\"files\":[" +
                             site.publish("torvale3d.exe", game_bytes, "files/game") + "]}}";
    site.put_manifest(body);
    // The signature covers these exact bytes, so the body must not change between being put and
    // being signed.
    site.put("releases/manifest.json.sig", sign_manifest(body, test_keys::private_key("a")));
    site.put_notes(notes);
}

// Dates the published texts a minute back, as a release published before the run would be.
void age(const std::string& prefix) {
    // Without this the copies would be too fresh to ask about: a text modified within a second of
    // its answer's date is fetched whole again.
    for (const char* text : {"releases/manifest.json", "releases/manifest.json.sig", "api/patch_notes"}) {
        const fs::path path = test_site::root() / (prefix + text);
        fs::last_write_time(path, fs::last_write_time(path) - std::chrono::minutes(1));
    }
}

constexpr int any_status = -1;

struct statuses {
    int manifest;
    int signature;
    int notes;
};

// What each text was last answered since `before` requests to the site; 0: not asked since.
statuses last_statuses(const test_release::release& site, std::size_t before = 0) {
    const std::vector<test_site::request> all = site.requests();
    const auto last = [&](const char* path) {
        int status = 0;
        // Later requests overwrite earlier ones, so the last answer wins. Matching the end of the
        // path keeps the manifest apart from its .sig and ignores the prefix.
        for (std::size_t i = before; i < all.size(); ++i)
            if (all[i].path.ends_with(path)) status = all[i].status;
        return status;
    };
    return {last("releases/manifest.json"), last("releases/manifest.json.sig"), last("api/patch_notes")};
}

struct kept_case {
    const char* what;
    const char* behaviours;
    bool aged;
    // Changes the site between the two runs; left empty, the site stays as it was.
    std::function<void(const test_release::release&, const std::string& prefix)> between;
    statuses second;
    update_end end;
};

TEST(KeptTexts, AskWithTheKeptValidatorsAndReuseOnlyWhatStillMeetsEveryRule) {
    const auto republish = [](const test_release::release& site, const std::string& prefix) {
        publish(site, "3", 3600);
        age(prefix);
        // Half a minute on, so the new version's validators differ from the kept ones.
        for (const char* text : {"releases/manifest.json", "releases/manifest.json.sig"}) {
            // age put the file 60 seconds back and this brings it 30 forward, so it is still old
            // enough to be asked about. The notes are not moved, so their status may go either way
            // and is not checked.
            const fs::path path = test_site::root() / (prefix + text);
            fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(30));
        }
    };
    // The signature is asked first: while it still signs the kept manifest, that is not asked.
    const std::vector<kept_case> cases = {
        {"unchanged", "~validators/", true, {}, {0, 304, 304}, update_end::ready},
        {"a server without validators", "", true, {}, {0, 200, 200}, update_end::ready},
        {"a changed manifest", "~validators/", true, republish, {200, 200, any_status}, update_end::ready},
        {"kept in the second it was published", "~validators/", false, {}, {0, 200, 200}, update_end::ready},
    };
    for (const kept_case& c : cases) {
        SCOPED_TRACE(c.what);
        // The index comes from the element's address, so c must stay a reference into cases; a
        // copy would give a meaningless number.
        const std::string prefix = "kept/" + std::to_string(&c - cases.data()) + "/";
        const test_release::release site(prefix);
        publish(site, "2", 3600);
        if (c.aged) age(prefix);
        const fs::path game = scratch::folder("kept-game");
        ASSERT_EQ(test_release::run(site.site_base_url(c.behaviours), game, {}, trusted()).end,
                  update_end::ready);
        if (c.between) c.between(site, prefix);

        const std::uint64_t before = site.bytes_sent();
        // Taken after the site was changed and before the second run, so the first run's requests
        // and bytes do not count.
        const std::size_t asked_before = site.requests().size();
        const test_release::run_result second =
            test_release::run(site.site_base_url(c.behaviours), game, {}, trusted());
        EXPECT_EQ(second.end, c.end);
        const statuses seen = last_statuses(site, asked_before);
        // Zero means the manifest was not requested. That holds even where the signature came
        // whole with a 200, as long as it still signs the kept manifest.
        EXPECT_EQ(seen.manifest, c.second.manifest);
        EXPECT_EQ(seen.signature, c.second.signature);
        if (c.second.notes != any_status) {
            EXPECT_EQ(seen.notes, c.second.notes);
        }
        if (c.second.signature == 304) {
            EXPECT_EQ(site.bytes_sent() - before, 0u) << "nothing but heads when nothing changed";
            // A 304 carries no body, so this text can only come from the copy the first run kept.
            EXPECT_TRUE(std::any_of(second.messages.begin(), second.messages.end(), [](const std::string& m) {
                return m.find("a change") != std::string::npos;
            })) << "the kept notes are shown";
        }
    }
}

TEST(KeptTexts, AnExpiredKeptManifestIsRefusedEvenWhenTheSiteSaysItIsUnchanged) {
    const std::string prefix = "kept-expired/";
    const test_release::release site(prefix);
    // Taken now within the clock's allowed skew, expired three seconds on.
    publish(site, "2", 3 - allowed_clock_skew_seconds);
    age(prefix);
    const fs::path game = scratch::folder("kept-expired");
    ASSERT_EQ(test_release::run(site.site_base_url("~validators/"), game, {}, trusted()).end,
              update_end::ready);
    // The expiry is 3 seconds after publishing less the skew, so with the skew added back the
    // manifest is good for 3 seconds. The first run must finish within them, and 3.5 more seconds
    // put the second run past them.
    std::this_thread::sleep_for(std::chrono::milliseconds(3'500));

    const std::size_t asked_before = site.requests().size();
    const test_release::run_result second =
        test_release::run(site.site_base_url("~validators/"), game, {}, trusted());
    // The 304 shows that the site reported no change, so the refusal below comes from checking the
    // kept manifest's expiry again.
    EXPECT_EQ(last_statuses(site, asked_before).signature, 304);
    EXPECT_EQ(second.end, update_end::manifest_refused);
    EXPECT_NE(second.refusal.find("expired"), std::string::npos) << second.refusal;
}

TEST(KeptTexts, AKeptCopyIsReadBackOnlyWholeAndAskedAboutOnlyWhenItsTimesAllowIt) {
    const fs::path folder = scratch::folder("kept-copy");
    const kept_text text{"http://site/releases/manifest.json",
                         {"\"5f-20\"", "Sun, 06 Nov 1994 08:49:37 GMT"},
                         "Sun, 06 Nov 1994 08:49:40 GMT",
                         "{\"body\":1}"};
    ASSERT_TRUE(write_kept(folder, "copy", text));
    const std::optional<kept_text> back = read_kept(folder, "copy");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->body, text.body);
    EXPECT_EQ(worth_asking(*back, text.address).etag, "\"5f-20\"");
    // Validators belong to the address the copy came from; for another address none are offered.
    EXPECT_TRUE(worth_asking(*back, "http://other/releases/manifest.json").etag.empty());

    std::string bytes = scratch::read(folder / "copy");
    // The length stays the same, so a check of the size alone would not notice this.
    bytes.back() = '2';
    scratch::write(folder / "copy", bytes);
    EXPECT_FALSE(read_kept(folder, "copy")) << "a copy changed by hand is not reused";

    struct dating {
        const char* last_modified;
        const char* date;
        bool asked;
    };
    // Two seconds between modification and answer are enough, one is not, and a missing answer
    // date rules the copy out. The older day-name form is not accepted though its answer is an
    // hour later. With no modification time the tag is enough.
    for (const dating& d :
         std::vector<dating>{{"Sun, 06 Nov 1994 08:49:37 GMT", "Sun, 06 Nov 1994 08:49:39 GMT", true},
                             {"Sun, 06 Nov 1994 08:49:37 GMT", "Sun, 06 Nov 1994 08:49:38 GMT", false},
                             {"Sun, 06 Nov 1994 08:49:37 GMT", "", false},
                             {"Sunday, 06-Nov-94 08:49:37 GMT", "Sun, 06 Nov 1994 09:49:38 GMT", false},
                             {"", "Sun, 06 Nov 1994 08:49:38 GMT", true}}) {
        SCOPED_TRACE(std::string(d.last_modified) + " / " + d.date);
        const kept_text dated{text.address, {"\"tag\"", d.last_modified}, d.date, "x"};
        EXPECT_EQ(!worth_asking(dated, text.address).etag.empty(), d.asked);
    }
    EXPECT_EQ(http_date_seconds("Thu, 01 Jan 1970 00:00:00 GMT"), 0);
    // The leap day counts: 21,244 days run from 1970 to 1 March 2028, and 21,244 × 86,400 − 1 =
    // 1,835,481,599.
    EXPECT_EQ(http_date_seconds("Tue, 29 Feb 2028 23:59:59 GMT"), 1'835'481'599);
}

}  // namespace
