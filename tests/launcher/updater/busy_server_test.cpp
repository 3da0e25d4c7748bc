// A busy server: which failures the update run asks again, how long it waits (counted through a
// waiter that only records, never by the clock) and how many requests reach the site.

#include "common/failure.h"
#include "common/http.h"
#include "common/log.h"
#include "common/retry_after.h"
#include "launcher/updater/manifest.h"
#include "launcher/updater/retry.h"
#include "launcher/updater/update_worker.h"
#include "scratch.h"
#include "test_release.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

namespace {

using test_release::state;

// Lowers the speed floor for one test, so that a stalled server is given up in moments.
struct lowered_floor {
    explicit lowered_floor(speed_floor floor) { transfer_speed_floor = floor; }
    ~lowered_floor() { transfer_speed_floor = product_speed_floor; }
    lowered_floor(const lowered_floor&) = delete;
    lowered_floor& operator=(const lowered_floor&) = delete;
};

// One release on the site below "busy/<name>/": a game file and a pictures pack of three sheets.
struct busy_case {
    test_release::release site;
    std::filesystem::path folder;
    std::string game;
    test_pack::pack pack;
    std::vector<std::uint32_t> waits;
    std::vector<std::string> messages;
    std::vector<std::string> log;
    update_result result;
    bool with_notes = false;  // the site answers the patch notes, and the run asks for them

    explicit busy_case(const std::string& name, std::string listed_game = {}, std::string listed_size = {})
        : site("busy/" + name + "/"), folder(scratch::folder("busy_" + name) / "game"),
          game(test_pack::sheet_bytes(20'000, 5)),
          pack(test_pack::make({test_pack::sheet_bytes(9'000, 6), test_pack::sheet_bytes(7'000, 7),
                                test_pack::sheet_bytes(5'000, 8)})) {
        site.put("releases/v1/torvale3d.exe", game);
        site.put("releases/pictures.tpak", pack.bytes);
        const std::string sha256 = listed_game.empty() ? sha256_of(game) : sha256_of(listed_game);
        // "none": the entry lists no size, as sites published before the tools wrote sizes.
        const std::string size = listed_size == "none" ? std::string()
                                 : listed_size.empty() ? R"("size":)" + std::to_string(game.size()) + ","
                                                       : R"("size":)" + listed_size + ",";
        site.put_manifest(R"({"version":"1","windows":{"files":[{"name":"torvale3d.exe","sha256":")" +
                          sha256 + R"(",)" + size + R"("path":"v1/torvale3d.exe"}],"pictures":)" +
                          pack.pictures_json("pictures.tpak") + "}}");
    }

    void run(std::string_view behaviours, retry_figures figures = exact()) {
        test_release::recorder posted;
        update_context context;
        context.site_base_url = site.site_base_url(behaviours);
        context.game_folder = folder;
        context.fetch_patch_notes = with_notes;
        context.post = posted.sink();
        context.retry = figures;
        context.wait = [this](std::uint32_t wait_ms, const std::string&) { waits.push_back(wait_ms); };
        set_log_sink([this](std::string_view line) { log.emplace_back(line.substr(line.find(' ') + 1)); });
        result = update_worker(context);
        set_log_sink({});
        messages = posted.messages;
    }

    // The product's figures without the random share, so that each wait can be told.
    static retry_figures exact() {
        retry_figures figures;
        figures.jitter_percent = 0;
        return figures;
    }

    // The statuses the site answered, per file below "releases/".
    void install_old_game() const {
        std::filesystem::create_directories(folder);
        scratch::write(folder / "torvale3d.exe", "old game");
    }

    void answer_notes() {
        site.put_notes(R"([{"title":"1","items":["a"]}])");
        with_notes = true;
    }

    std::map<std::string, std::vector<int>> answers() const {
        std::map<std::string, std::vector<int>> found;
        for (const test_site::request& request : site.requests("releases/")) {
            const std::string name = request.path.substr(request.path.rfind('/') + 1);
            found[name].push_back(request.status);
        }
        return found;
    }

    bool logged(std::string_view text) const {
        for (const std::string& line : log)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST(BusyServer, TransientAnswersAreAskedAgainUntilTheRunEndsReady) {
    const struct {
        const char* behaviours;
        std::vector<int> game_answers;     // of the game file; the manifest and the pack are asked alike
        std::vector<std::uint32_t> waits;  // of the game file and each pack request in turn
        std::vector<std::uint32_t> manifest_waits = waits;
    } cases[] = {
        {"~503x2/", {503, 503, 200}, {1'000, 2'000}},
        {"~500x1/", {500, 200}, {1'000}},
        {"~502x1/", {502, 200}, {1'000}},
        {"~504x1/", {504, 200}, {1'000}},
        // The server's own wait is honoured, but never longer than 120 s.
        {"~429x1/~after-7/", {429, 200}, {7'000}},
        // Before the run has its manifest, no wait is longer than a grown one: the game stays playable.
        {"~429x1/~after-500/", {429, 200}, {120'000}, {30'000}},
        // A whole file that broke off goes on from what arrived.
        {"~closex1/", {200, 206}, {1'000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviours);
        busy_case run("transient" + std::to_string(&c - cases));
        run.run(c.behaviours);
        EXPECT_EQ(run.result.end, update_end::ready) << run.result.failure;
        EXPECT_EQ(scratch::read(run.folder / "torvale3d.exe"), run.game);
        EXPECT_EQ(scratch::read(run.folder / "pictures.tpak"), run.pack.bytes);
        const auto answers = run.answers();
        EXPECT_EQ(answers.at("torvale3d.exe"), c.game_answers);
        // The manifest, held in memory, is asked for whole again where the game file goes on.
        std::vector<int> manifest_answers = c.game_answers;
        std::replace(manifest_answers.begin(), manifest_answers.end(), 206, 200);
        EXPECT_EQ(answers.at("manifest.json"), manifest_answers);
        // The head and the sheets, one request each, are asked as often as the game file.
        EXPECT_EQ(answers.at("pictures.tpak").size(), 2 * c.game_answers.size());
        std::vector<std::uint32_t> expected_waits = c.manifest_waits;
        for (int i = 0; i < 3; ++i)
            expected_waits.insert(expected_waits.end(), c.waits.begin(), c.waits.end());
        EXPECT_EQ(run.waits, expected_waits);
    }
}

TEST(BusyServer, ThePageIsToldOfTheWaitInWholeSecondsRoundedUp) {
    busy_case run("words");
    retry_figures figures = busy_case::exact();
    figures.first_wait_ms = 19'001;
    run.run("~only=manifest.json/~503x1/", figures);
    EXPECT_EQ(run.result.end, update_end::ready);
    ASSERT_GE(run.messages.size(), 3u);
    EXPECT_EQ(run.messages[0], state("checking", "Looking for updates", 0, 0));
    EXPECT_EQ(run.messages[1], state("checking", "The update server is busy, trying again in 20 s", 0, 0));
    EXPECT_EQ(run.messages[2], state("checking", "Looking for updates", 0, 0));
    EXPECT_EQ(busy_words(20'000), "The update server is busy, trying again in 20 s");
    EXPECT_EQ(busy_words(1), "The update server is busy, trying again in 1 s");
}

TEST(BusyServer, ASheetThatBrokeOffGoesOnAsARangeFromWhatArrived) {
    busy_case run("resume");
    run.run("~only=pictures.tpak/~closex1/");
    EXPECT_EQ(run.result.end, update_end::ready) << run.result.failure;
    EXPECT_EQ(scratch::read(run.folder / "pictures.tpak"), run.pack.bytes);
    const std::vector<test_site::request> requests = run.site.requests("releases/pictures.tpak");
    // The head, then the three sheets as one run: each broke off at half and went on from there.
    const std::uint64_t head = run.pack.head, end = run.pack.bytes.size();
    const std::uint64_t head_half = head / 2, sheets_half = (end - head) / 2;
    const std::vector<std::string> ranges = {
        "bytes=0-" + std::to_string(head - 1),
        "bytes=" + std::to_string(head_half) + "-" + std::to_string(head - 1),
        "bytes=" + std::to_string(head) + "-" + std::to_string(end - 1),
        "bytes=" + std::to_string(head + sheets_half) + "-" + std::to_string(end - 1),
    };
    std::vector<std::string> sent;
    for (const test_site::request& request : requests) sent.push_back(request.range);
    EXPECT_EQ(sent, ranges);
    EXPECT_EQ(run.site.bytes_sent("releases/pictures.tpak"), end);
}

TEST(BusyServer, AStalledTransferIsAskedAgain) {
    const lowered_floor floor({20'000, 300});
    busy_case run("stall");
    run.run("~only=torvale3d.exe/~stallx1/");
    EXPECT_EQ(run.result.end, update_end::ready) << run.result.failure;
    EXPECT_EQ(run.answers().at("torvale3d.exe").size(), 2u);
    EXPECT_EQ(run.waits, std::vector<std::uint32_t>{1'000});
}

TEST(BusyServer, FailuresForGoodAreAskedOnce) {
    // A missing manifest.
    busy_case missing("missing");
    missing.run("~404/");
    EXPECT_EQ(missing.result.end, update_end::no_manifest);
    EXPECT_EQ(missing.answers().at("manifest.json").size(), 1u);

    // A game file whose digest is not the listed one, and one larger than listed.
    busy_case mismatch("mismatch", "other bytes");
    mismatch.run("");
    busy_case larger("larger", {}, "100");
    larger.run("");
    for (const busy_case* run : {&mismatch, &larger}) {
        EXPECT_EQ(run->result.end, update_end::files_failed);
        EXPECT_EQ(run->answers().at("torvale3d.exe").size(), 1u);
    }
    EXPECT_TRUE(mismatch.logged("torvale3d.exe not fetched: digest mismatch"));
    EXPECT_TRUE(larger.logged("torvale3d.exe not fetched: the site sends more than the manifest lists"));
    for (const busy_case* run : {&missing, &mismatch, &larger}) EXPECT_TRUE(run->waits.empty());
}

TEST(BusyServer, SpentAttemptsEndTheRunAsBefore) {
    busy_case run("spent");
    std::filesystem::create_directories(run.folder);
    scratch::write(run.folder / "torvale3d.exe", "old game");
    run.run("~503/");
    EXPECT_EQ(run.result.end, update_end::no_manifest);
    EXPECT_EQ(run.result.failure, "HTTP 503");
    EXPECT_EQ(run.answers().at("manifest.json").size(), 8u);
    EXPECT_EQ(run.waits, (std::vector<std::uint32_t>{1'000, 2'000, 4'000, 8'000, 16'000, 30'000, 30'000}));
    ASSERT_FALSE(run.messages.empty());
    EXPECT_EQ(run.messages.back(),
              state("offline", "The world could not be reached to look for updates.", 0, 0));
    EXPECT_TRUE(
        run.logged("run ended offline, no manifest: the server answered HTTP 503; the game is on disk"));
}

TEST(BusyServer, TheRunsBudgetBoundsEveryWaitTogether) {
    retry_figures figures = busy_case::exact();
    figures.run_budget_ms = 5'500;
    // 1 + 2 s, then the 2.5 s left of the 4 s due; then no more waits, though attempts are left.
    busy_case spent("budget");
    spent.run("~503/", figures);
    EXPECT_EQ(spent.waits, (std::vector<std::uint32_t>{1'000, 2'000, 2'500}));
    EXPECT_EQ(spent.answers().at("manifest.json").size(), 4u);
    EXPECT_TRUE(spent.logged("the run's time for waiting is spent"));
}

TEST(BusyServer, TheRandomShareIsSeededAndKeepsWaitsWithinTheirBounds) {
    retry_figures figures;
    figures.seed = 42;
    figures.attempts = 12;
    const auto waits_of = [](const retry_figures& f) {
        std::vector<std::uint32_t> waits;
        retry_rule rule(f, [&waits](std::uint32_t wait_ms, const std::string&) { waits.push_back(wait_ms); });
        rule.run("a test", [] {
            clear_failure();
            note_http_failure(503);
            return false;
        });
        return waits;
    };
    const std::vector<std::uint32_t> waits = waits_of(figures);
    ASSERT_EQ(waits.size(), 11u);
    EXPECT_EQ(waits_of(figures), waits);
    std::uint64_t grown = 1'000;
    for (std::uint32_t wait : waits) {
        const std::uint64_t bound = std::min<std::uint64_t>(grown, 30'000);
        EXPECT_LE(wait, bound * 13 / 10);
        EXPECT_GE(wait, bound);
        grown *= 2;
    }
    figures.seed = 43;
    EXPECT_NE(waits_of(figures), waits);
}

// Every request of a run failing with 503 and the given Retry-After: the waits before each attempt
// and how many attempts went out, for requests asked one after the other until the budget ends.
struct busy_requests {
    std::vector<std::vector<std::uint32_t>> waits;  // per request
    std::vector<int> attempts;                      // per request

    busy_requests(const retry_figures& figures, std::optional<std::uint32_t> retry_after, int requests) {
        retry_rule rule(
            figures, [this](std::uint32_t wait_ms, const std::string&) { waits.back().push_back(wait_ms); });
        for (int i = 0; i < requests; ++i) {
            waits.emplace_back();
            attempts.push_back(0);
            EXPECT_FALSE(rule.run("a test", [&] {
                ++attempts.back();
                clear_failure();
                note_http_failure(503, retry_after);
                return false;
            }));
        }
    }

    std::uint64_t waited() const {
        std::uint64_t all = 0;
        for (const auto& of_request : waits) all = std::accumulate(of_request.begin(), of_request.end(), all);
        return all;
    }
};

TEST(BusyServer, EveryWaitHonoursTheBackoffAndTheServerAndIsSpreadWithinTheBudget) {
    const char* const retry_after_values[] = {nullptr, "0", "1", "120", "10000000"};
    for (const char* value : retry_after_values) {
        SCOPED_TRACE(value ? value : "none");
        // As the platform's client reads the header; "0" asks for no wait of the server's.
        const std::optional<std::uint32_t> asked = value ? read_retry_after(value) : std::nullopt;
        std::vector<std::vector<std::uint32_t>> waits_of_seed;
        for (const std::uint32_t seed : {7u, 8u}) {
            retry_figures figures;
            figures.seed = seed;
            const busy_requests busy(figures, asked, 30);
            // Each request is asked up to 8 times, waiting between, until the budget is spent;
            // then nothing more goes out, not even a first attempt.
            EXPECT_EQ(busy.waited(), figures.run_budget_ms);
            std::uint64_t waited = 0;
            for (std::size_t r = 0; r < busy.waits.size(); ++r) {
                const std::vector<std::uint32_t>& of_request = busy.waits[r];
                if (waited == figures.run_budget_ms) {
                    EXPECT_EQ(busy.attempts[r], 0) << "request " << r;
                }
                std::uint64_t grown = figures.first_wait_ms;
                for (std::size_t i = 0; i < of_request.size(); ++i, grown *= 2) {
                    waited += of_request[i];
                    // The last wait of the run may be cut to what is left of the budget.
                    if (waited == figures.run_budget_ms) break;
                    const std::uint64_t backoff = std::min<std::uint64_t>(grown, figures.longest_wait_ms);
                    const std::uint64_t server = asked
                                                     ? std::min<std::uint64_t>(std::uint64_t{*asked} * 1000,
                                                                               figures.longest_retry_after_ms)
                                                     : 0;
                    const std::uint64_t base = std::max(backoff, server);
                    EXPECT_GE(of_request[i], backoff * 7 / 10);
                    EXPECT_GE(of_request[i], base);
                    EXPECT_LE(of_request[i], base * 13 / 10);
                }
            }
            EXPECT_EQ(busy.attempts.back(), 0);
            waits_of_seed.push_back(busy.waits.front());
        }
        EXPECT_NE(waits_of_seed[0], waits_of_seed[1]);
    }
}

TEST(BusyServer, PlayersStartedTogetherDrawDifferentShares) {
    std::set<std::uint32_t> seeds;
    for (std::uint64_t id = 1'000; id < 1'100; ++id)
        for (std::uint64_t tick = 5'000; tick < 5'010; ++tick) seeds.insert(mixed_seed(id, tick));
    EXPECT_EQ(seeds.size(), 1'000u);
    EXPECT_EQ(seeds.count(0), 0u);
}

TEST(BusyServer, ASpentBudgetEndsTheRunsFetchesAndTheNextRunStartsAfresh) {
    retry_figures figures = busy_case::exact();
    figures.run_budget_ms = 5'500;
    busy_case run("spent_budget");
    run.run("~only=torvale3d.exe/~503/", figures);
    EXPECT_EQ(run.result.end, update_end::files_failed);
    EXPECT_EQ(run.waits, (std::vector<std::uint32_t>{1'000, 2'000, 2'500}));
    EXPECT_EQ(run.answers().at("torvale3d.exe").size(), 4u);
    // The pack is not asked for at all once the time for waiting is spent.
    EXPECT_EQ(run.answers().count("pictures.tpak"), 0u);
    EXPECT_TRUE(run.logged("nothing more is asked in this run"));

    busy_case next("spent_budget");
    next.run("", figures);
    EXPECT_EQ(next.result.end, update_end::ready) << next.result.failure;
}

TEST(BusyServer, ABusyManifestLeavesAnInstalledGamePlayableWithinTheShortBudget) {
    for (const char* behaviours : {"~only=manifest.json/~503/~after-120/", "~only=manifest.json/~503/"}) {
        SCOPED_TRACE(behaviours);
        busy_case run("short_budget" + std::to_string(std::string_view(behaviours).size()));
        run.install_old_game();
        retry_figures figures;  // as shipped, the random share included
        run.run(behaviours, figures);
        EXPECT_EQ(run.result.end, update_end::no_manifest);
        ASSERT_FALSE(run.messages.empty());
        EXPECT_EQ(run.messages.back(),
                  state("offline", "The world could not be reached to look for updates.", 0, 0));
        EXPECT_LE(std::accumulate(run.waits.begin(), run.waits.end(), std::uint64_t{0}),
                  figures.manifest_budget_ms);
        for (std::uint32_t wait : run.waits) EXPECT_LE(wait, figures.longest_wait_ms * 13 / 10);
        EXPECT_LE(run.answers().at("manifest.json").size(), 8u);
    }
}

TEST(BusyServer, ABusyOrCutManifestIsNoneUnpublished) {
    const std::string not_published = "No version of the game has been published yet. Try again in a while.";
    const std::string unreachable = "The world could not be reached to look for updates.";
    const struct {
        const char* behaviours;
        std::string words;
    } cases[] = {
        {"~only=manifest.json/~503/", unreachable},     {"~only=manifest.json/~429/", unreachable},
        {"~only=manifest.json/~close/", unreachable},   {"~only=manifest.json/~404/", not_published},
        {"~only=manifest.json/~empty/", not_published},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviours);
        busy_case run("words_" + std::to_string(&c - cases));
        run.install_old_game();
        run.answer_notes();
        run.run(c.behaviours);
        ASSERT_FALSE(run.messages.empty());
        EXPECT_EQ(run.messages.back(), state("offline", c.words, 0, 0));
    }
}

TEST(BusyServer, AnEntryWithoutASizeIsFetchedUnderTheCap) {
    busy_case fits("unsized_fits", {}, "none");
    fits.run("");
    EXPECT_EQ(fits.result.end, update_end::ready) << fits.result.failure;

    // A body that never ends stops at the cap, as it does for the launcher's own entry.
    busy_case endless("unsized_endless", {}, "none");
    endless.run("~only=torvale3d.exe/~endless/");
    EXPECT_EQ(endless.result.end, update_end::files_failed);
    EXPECT_TRUE(endless.logged("torvale3d.exe not fetched: the site sends more than the manifest lists"));
    EXPECT_LT(endless.site.bytes_sent("releases/v1/torvale3d.exe"),
              unlisted_size_cap + (std::uint64_t{16} << 20));
    EXPECT_FALSE(std::filesystem::exists(endless.folder / "torvale3d.exe.new"));
}

}  // namespace
