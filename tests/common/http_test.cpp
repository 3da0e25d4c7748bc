// The fetcher against the local test site: what each operation accepts, what it leaves on disk
// and how many requests it makes (counted in the site's log).
#include "common/http.h"

#include "common/failure.h"
#include "common/files.h"
#include "common/sha256.h"
#include "common/sha256_alongside.h"
#include "digest.h"
#include "progress_reports.h"
#include "scratch.h"
#include "test_site.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

// Every case keeps to "http/<case>/" on the site, so its log lines are its own.
struct site_case {
    explicit site_case(const std::string& name) : prefix(prefix_of(name)), log(prefix) {
        test_site::clear_files(prefix);
    }
    static std::string prefix_of(const std::string& name) {
        std::string text = "http/";
        text += name;
        text += '/';
        return text;
    }
    std::string put(const std::string& file, std::string_view bytes) {
        return test_site::put_file(prefix + file, bytes);
    }
    std::string url(const std::string& file, std::string_view behaviours = {}) const {
        return test_site::url(prefix + file, behaviours);
    }
    std::vector<test_site::request> requests() const { return log.requests(); }

    std::string prefix;
    test_site::request_log log;
};

}  // namespace

// ---- fetch_text ----

TEST(FetchText, ReturnsTheWholeBodyOfA200) {
    site_case site("text_ok");
    std::string body = random_bytes(200'000, 1);
    body[10] = '\0';  // bodies are bytes, not C texts
    site.put("a.bin", body);

    EXPECT_EQ(fetch_text(site.url("a.bin")), body);

    const auto requests = site.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].range, "");
    EXPECT_EQ(requests[0].user_agent, "Torvale updater");
}

TEST(FetchText, EveryFailureGivesAnEmptyTextAfterOneRequest) {
    site_case site("text_fail");
    site.put("a.txt", "a body that must not come back");
    const struct {
        const char* behaviours;
        const char* file;
    } cases[] = {
        {"", "missing.txt"},                       // 404 without a body
        {"~404/", "a.txt"},                        // 404 with a body
        {"~503/", "a.txt"},   {"~206/", "a.txt"},  // only 200 is accepted
        {"~close/", "a.txt"},                      // connection closed before Content-Length bytes
        {"~empty/", "a.txt"},                      // 200 with no body looks like a failure
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.behaviours) + c.file);
        const std::size_t before = site.requests().size();
        EXPECT_EQ(fetch_text(site.url(c.file, c.behaviours)), "");
        EXPECT_EQ(site.requests().size(), before + 1);
    }
}

TEST(FetchText, FollowsARedirectLikeTheWindowsClient) {
    site_case site("text_moved");
    site.put("a.txt", "moved here");

    EXPECT_EQ(fetch_text(site.url("a.txt", "~moved/")), "moved here");

    const auto requests = site.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].status, 302);
    EXPECT_EQ(requests[1].status, 200);
    EXPECT_EQ(requests[1].user_agent, "Torvale updater");
}

TEST(FetchText, KeepsAtMostTheInMemoryLimit) {
    site_case site("text_limit");
    const std::string largest = random_bytes(max_text_size, 2);
    ASSERT_EQ(largest.size(), 8'388'607u);
    site.put("largest.bin", largest);
    site.put("too_large.bin", largest + "x");

    EXPECT_EQ(fetch_text(site.url("largest.bin")), largest);

    // The chunk that crosses the limit is not counted as progress either.
    progress_record progress;
    current_progress = &progress;
    EXPECT_EQ(fetch_text(site.url("too_large.bin")), "");
    current_progress = nullptr;
    EXPECT_LE(progress.done, max_text_size);
    EXPECT_EQ(site.requests().size(), 2u);
}

TEST(FetchText, UnusableAddressesFailWithoutARequest) {
    site_case site("text_address");
    const std::string base = test_site::base_url();
    // The path "/http/text_address/" plus padding: 4,095 characters is the longest path sent.
    const std::size_t padding = 4'095 - (site.prefix.size() + 1);
    EXPECT_EQ(fetch_text(site.url(std::string(padding, 'p'))), "");  // 404, but asked
    ASSERT_EQ(site.requests().size(), 1u);
    EXPECT_EQ(site.requests()[0].path.size(), 4'095u);

    for (const std::string& url : {
             site.url(std::string(padding + 1, 'p')),
             std::string("http://") + std::string(256, 'h') + "/" + site.prefix + "a",
             std::string("not a url"),
             std::string(""),
             "ftp" + base.substr(4) + site.prefix + "a",
         }) {
        SCOPED_TRACE(url.substr(0, 60));
        EXPECT_EQ(fetch_text(url), "");
    }
    EXPECT_EQ(site.requests().size(), 1u);
}

// ---- download_file ----

TEST(DownloadFile, WritesAndVerifiesTheWholeBody) {
    site_case site("download_ok");
    const fs::path folder = scratch::folder("download_ok");
    const std::string body = random_bytes(1'500'000, 3);  // many reads
    site.put("big.bin", body);
    // An older, longer file under the name is replaced, not overwritten in part.
    std::ofstream(folder / "big.bin.new", std::ios::binary) << random_bytes(2'000'000, 4);

    EXPECT_TRUE(download_file(site.url("big.bin"), folder / "big.bin.new", sha256_of(body)));
    EXPECT_EQ(scratch::read(folder / "big.bin.new"), body);
    ASSERT_EQ(site.requests().size(), 1u);
    EXPECT_EQ(site.requests()[0].user_agent, "Torvale updater");
}

TEST(DownloadFile, EveryFailureLeavesNoFileBehind) {
    site_case site("download_fail");
    const fs::path folder = scratch::folder("download_fail");
    const std::string body = random_bytes(300'000, 5);
    site.put("a.bin", body);
    std::string upper = sha256_of(body);
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const struct {
        const char* name;
        std::string url;
        std::string expected;
    } cases[] = {
        {"missing file", site.url("missing.bin"), sha256_of("")},
        {"404 with a body", site.url("a.bin", "~404/"), sha256_of(body)},
        {"503", site.url("a.bin", "~503/"), sha256_of(body)},
        {"early close", site.url("a.bin", "~close/"), sha256_of(body)},
        {"slow early close", site.url("a.bin", "~close/~slow-65536-20/"), sha256_of(body)},
        {"other digest", site.url("a.bin"), sha256_of("other")},
        {"upper-case digest", site.url("a.bin"), upper},
        {"no digest", site.url("a.bin"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder / "a.bin.new";
        std::ofstream(path, std::ios::binary) << "left from before";
        const std::size_t before = site.requests().size();
        EXPECT_FALSE(download_file(c.url, path, c.expected));
        EXPECT_FALSE(fs::exists(path));
        EXPECT_EQ(site.requests().size(), before + 1);
    }
}

TEST(DownloadFile, AnEmptyBodyMatchesOnlyTheDigestOfNoBytes) {
    site_case site("download_empty");
    const fs::path folder = scratch::folder("download_empty");
    site.put("a.bin", "not empty");

    EXPECT_TRUE(download_file(site.url("a.bin", "~empty/"), folder / "a", sha256_of("")));
    ASSERT_TRUE(fs::exists(folder / "a"));
    EXPECT_EQ(fs::file_size(folder / "a"), 0u);

    EXPECT_FALSE(download_file(site.url("a.bin", "~empty/"), folder / "b", sha256_of("not empty")));
    EXPECT_FALSE(fs::exists(folder / "b"));
}

TEST(DownloadFile, AnOutputThatCannotBeCreatedMakesNoRequest) {
    site_case site("download_no_folder");
    const fs::path folder = scratch::folder("download_no_folder");
    const std::string body = "bytes";
    site.put("a.bin", body);

    EXPECT_FALSE(download_file(site.url("a.bin"), folder / "missing" / "a.bin", sha256_of(body)));
    EXPECT_FALSE(fs::exists(folder / "missing"));
    EXPECT_TRUE(site.requests().empty());
}

TEST(DownloadFile, ParallelDownloadsKeepTheirOwnBodies) {
    site_case site("download_parallel");
    const fs::path folder = scratch::folder("download_parallel");
    constexpr int count = 4;
    std::vector<std::string> bodies;
    const auto name = [](int i) {
        std::string text = "f";
        text += std::to_string(i);
        return text;
    };
    for (int i = 0; i < count; ++i) {
        bodies.push_back(random_bytes(400'000 + i, 10 + i));
        site.put(name(i), bodies.back());
    }
    std::vector<int> results(count, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            results[i] =
                download_file(site.url(name(i), "~slow-65536-5/"), folder / name(i), sha256_of(bodies[i]))
                    ? 1
                    : 0;
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(results[i], 1) << i;
        EXPECT_EQ(scratch::read(folder / name(i)), bodies[i]) << i;
    }
}

// ---- fetch_body ----

namespace {

// What one fetch_body call took: the pieces handed on, in order.
struct body_taken {
    std::string bytes;
    body_handler handler() {
        return [this](const char* data, std::size_t size) {
            bytes.append(data, size);
            return true;
        };
    }
};

}  // namespace

// Every chunk and resumed request of a game file or the pack goes through fetch_body: the range it
// sends, the status it takes and the bound it keeps to.
TEST(FetchBody, SendsTheRangeTakesOnlyTheMatchingStatusAndKeepsToItsBound) {
    site_case site("body_table");
    const std::string body = random_bytes(1'000, 6);
    site.put("pack.bin", body);
    const std::uint64_t far = std::uint64_t{1} << 40;
    const struct {
        std::uint64_t first, last, bound;
        const char* behaviours;
        bool ok;
        const char* header;  // as the site saw it; nullptr: no request at all
        std::string taken;
    } cases[] = {
        {100, 199, unknown_size, "", true, "bytes=100-199", body.substr(100, 100)},
        {7, 7, unknown_size, "", true, "bytes=7-7", body.substr(7, 1)},
        {990, unknown_size, unknown_size, "", true, "bytes=990-", body.substr(990)},  // to the end
        {0, unknown_size, unknown_size, "", true, "", body},                          // whole: not ranged
        {0, unknown_size, 999, "", false, "", ""},       // a whole body over the bound, refused before a byte
        {100, 199, 50, "", false, "bytes=100-199", ""},  // the bound is the smaller of the two
        {990, 5'000, unknown_size, "", true, "bytes=990-5000",
         body.substr(990)},                                           // a short end is the caller's
        {5, 4, unknown_size, "", false, nullptr, ""},                 // nothing to ask
        {0, 19, unknown_size, "~norange/", false, "bytes=0-19", ""},  // 200 for a range
        {0, unknown_size, unknown_size, "~206/", false, "", ""},      // 206 without a range
        {0, 19, unknown_size, "~404/", false, "bytes=0-19", ""},
        {0, 19, unknown_size, "~503/", false, "bytes=0-19", ""},
        {far, far + 99, unknown_size, "", false, "bytes=1099511627776-1099511627875", ""},  // 416
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "-" + std::to_string(c.last) + " bound " +
                     std::to_string(c.bound) + " " + c.behaviours);
        const std::size_t before = site.requests().size();
        body_taken taken;

        EXPECT_EQ(fetch_body(site.url("pack.bin", c.behaviours), c.first, c.last, c.bound, taken.handler()),
                  c.ok);

        EXPECT_EQ(taken.bytes, c.taken);
        const auto requests = site.requests();
        if (c.header == nullptr) {
            EXPECT_EQ(requests.size(), before);
            continue;
        }
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().range, c.header);
    }
}

TEST(FetchBody, HandsOnWhatArrivedBeforeAnEarlyCloseAndSaysItMayPassLater) {
    site_case site("body_close");
    const std::string body = random_bytes(400'000, 8);
    site.put("pack.bin", body);
    body_taken taken;

    EXPECT_FALSE(fetch_body(site.url("pack.bin", "~close/~slow-50000-10/"), 0, 299'999, unknown_size,
                            taken.handler()));

    // Whatever arrived was handed on in order; the caller goes on from there or throws it away.
    EXPECT_LE(taken.bytes.size(), 150'000u);
    EXPECT_EQ(taken.bytes, body.substr(0, taken.bytes.size()));
    EXPECT_TRUE(last_failure_transient()) << last_failure();
}

// ---- connections ----

// A file's ranges and a run's requests go over the connection the server left open; one the
// server closed is not used again.
TEST(Connections, RequestsShareTheConnectionTheServerLeftOpen) {
    site_case site("keep");
    const fs::path folder = scratch::folder("keep");
    const std::string body = random_bytes(300'000, 12);
    site.put("pack.bin", body);
    site.put("notes.txt", "notes");
    body_taken taken;

    EXPECT_EQ(fetch_text(site.url("notes.txt", "~keep/"), 100), "notes");
    EXPECT_TRUE(fetch_body(site.url("pack.bin", "~keep/"), 0, 99'999, unknown_size, taken.handler()));
    EXPECT_TRUE(fetch_body(site.url("pack.bin", "~keep/"), 100'000, 299'999, unknown_size, taken.handler()));
    EXPECT_EQ(fetch_text(site.url("notes.txt"), 100), "notes");  // the site closes this one
    EXPECT_EQ(fetch_text(site.url("notes.txt", "~keep/"), 100), "notes");

    EXPECT_EQ(taken.bytes, body);
    const auto requests = site.requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[1].connection, requests[0].connection);
    EXPECT_EQ(requests[2].connection, requests[0].connection);
    EXPECT_EQ(requests[3].connection, requests[0].connection);
    EXPECT_NE(requests[4].connection, requests[3].connection);
}

// ---- bounds on a transfer ----

namespace {

// Lowers the speed floor for one test, so that a dripping server is given up in moments.
struct lowered_floor {
    explicit lowered_floor(speed_floor floor) { transfer_speed_floor = floor; }
    ~lowered_floor() { transfer_speed_floor = product_speed_floor; }
    lowered_floor(const lowered_floor&) = delete;
    lowered_floor& operator=(const lowered_floor&) = delete;
};

}  // namespace

TEST(TransferBounds, NoBodyOutgrowsItsRangeItsLengthOrItsListedSize) {
    site_case site("bounds");
    const fs::path folder = scratch::folder("bounds");
    const std::string body = random_bytes(100'000, 11);
    site.put("a.bin", body);

    // A ranged answer that goes on past the range (no length announced) stops at the range.
    body_taken taken;
    EXPECT_FALSE(fetch_body(site.url("a.bin", "~endless/"), 1'000, 1'999, unknown_size, taken.handler()));
    EXPECT_LE(taken.bytes.size(), 1'000u);

    const std::string more_than_listed = "the site sends more than the manifest lists";
    const struct {
        const char* name;
        std::string url;
        std::uint64_t listed;
        bool ok;
        std::string failure;
    } cases[] = {
        {"endless, size listed", site.url("a.bin", "~endless/"), body.size(), false, more_than_listed},
        {"no length, listed size too small", site.url("a.bin", "~nolength/"), body.size() - 1, false,
         more_than_listed},
        {"no length, listed size right", site.url("a.bin", "~nolength/"), body.size(), true, ""},
        {"no length, nothing listed", site.url("a.bin", "~nolength/"), unknown_size, true, ""},
        // The manifest's size bounds the body whatever length the server announces.
        {"length announced, listed size too small", site.url("a.bin"), 10, false, more_than_listed},
        // Refused on its head alone: an endless body behind a length of 10^12 never reaches the disk.
        {"huge length announced", site.url("a.bin", "~hugelength/"), body.size(), false, more_than_listed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder / "a.bin.new";
        EXPECT_EQ(download_file(c.url, path, sha256_of(body), c.listed), c.ok);
        EXPECT_EQ(last_failure(), c.failure);
        EXPECT_EQ(fs::exists(path), c.ok);
        if (c.ok) {
            EXPECT_EQ(scratch::read(path), body);
        }
    }
}

TEST(TransferBounds, ATransferSlowerThanTheFloorIsAbandoned) {
    site_case site("floor");
    const fs::path folder = scratch::folder("floor");
    const std::string body = random_bytes(40'000, 12);
    site.put("a.bin", body);
    const lowered_floor floor({20'000, 400});

    // 2,000 bytes a second would take 20 s; the floor gives up after its window.
    EXPECT_FALSE(download_file(site.url("a.bin", "~slow-100-50/"), folder / "a.new", sha256_of(body)));
    EXPECT_FALSE(fs::exists(folder / "a.new"));
    // An endless drip without a length, as a hostile site might send instead of patch notes.
    EXPECT_EQ(fetch_text(site.url("a.bin", "~endless/~slow-10-20/")), "");
    body_taken taken;
    EXPECT_FALSE(fetch_body(site.url("a.bin", "~slow-100-50/"), 0, 39'999, unknown_size, taken.handler()));

    // A transfer at loopback speed is well above the floor.
    EXPECT_TRUE(download_file(site.url("a.bin"), folder / "b.new", sha256_of(body)));
}

// Which failures a later try may pass, and the wait a busy server asks for: what the update run's
// retry rule reads.
TEST(TransferBounds, FailuresSayWhetherAskingAgainMayHelp) {
    site_case site("transient");
    const fs::path folder = scratch::folder("transient");
    const std::string body = random_bytes(20'000, 13);
    site.put("a.bin", body);
    const lowered_floor floor({20'000, 400});
    const struct {
        const char* behaviours;
        std::string listed_sha256;
        std::uint64_t listed;
        bool transient;
        std::uint32_t status;
        std::optional<std::uint32_t> retry_after;
    } cases[] = {
        {"~503/", sha256_of(body), unknown_size, true, 503, std::nullopt},
        {"~500/~after-7/", sha256_of(body), unknown_size, true, 500, 7},
        {"~429/~after-120/", sha256_of(body), unknown_size, true, 429, 120},
        {"~502/", sha256_of(body), unknown_size, true, 502, std::nullopt},
        {"~504/", sha256_of(body), unknown_size, true, 504, std::nullopt},
        {"~close/", sha256_of(body), unknown_size, true, 0, std::nullopt},
        {"~stall/", sha256_of(body), unknown_size, true, 0, std::nullopt},
        // A Retry-After on an answer that is no busy one is not the rule's business.
        {"~404/~after-7/", sha256_of(body), unknown_size, false, 404, std::nullopt},
        {"~505/", sha256_of(body), unknown_size, false, 505, std::nullopt},
        {"", std::string(64, '0'), unknown_size, false, 0, std::nullopt},
        {"", sha256_of(body), 100, false, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.behaviours) + " listed " + std::to_string(c.listed));
        EXPECT_FALSE(
            download_file(site.url("a.bin", c.behaviours), folder / "a.new", c.listed_sha256, c.listed));
        EXPECT_EQ(last_failure_transient(), c.transient) << last_failure();
        EXPECT_EQ(last_failure_status(), c.status);
        EXPECT_EQ(last_retry_after(), c.retry_after);
    }
    // A site that is not there at all is no busy one: the player is offline.
    EXPECT_EQ(fetch_text("http://127.0.0.1:1/a.bin"), "");
    EXPECT_FALSE(last_failure_transient()) << last_failure();
}

// A date `seconds` from now in the header's own form, escaped for the site's behaviour word.
std::string escaped_date_from_now(std::int64_t seconds) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t then = std::time(nullptr) + seconds;
    const std::tm utc = *std::gmtime(&then);
    char text[64];
    std::snprintf(text, sizeof text, "%s%%2C%%20%02d%%20%s%%20%04d%%20%02d%%3A%02d%%3A%02d%%20GMT",
                  days[utc.tm_wday], utc.tm_mday, months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour,
                  utc.tm_min, utc.tm_sec);
    return text;
}

// The platform's client reads the header as the other platform's does: "0", a negative or an
// unreadable value asks for no wait of the server's, and a date is read as the time until it.
TEST(TransferBounds, RetryAfterIsReadAlikeInEitherForm) {
    site_case site("retry_after");
    site.put("a.bin", "busy");
    const struct {
        std::string value;
        std::optional<std::uint32_t> at_least, at_most;
    } cases[] = {
        {"7", 7, 7},
        {"0", std::nullopt, std::nullopt},
        {"-5", std::nullopt, std::nullopt},
        {"12abc", std::nullopt, std::nullopt},
        {"soon", std::nullopt, std::nullopt},
        {escaped_date_from_now(100), 90, 101},
        {escaped_date_from_now(-100), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(fetch_text(site.url("a.bin", "~503/~after-" + c.value + "/")), "");
        EXPECT_EQ(last_failure_status(), 503u);
        const std::optional<std::uint32_t> read = last_retry_after();
        ASSERT_EQ(read.has_value(), c.at_least.has_value());
        if (!read) continue;
        EXPECT_GE(*read, *c.at_least);
        EXPECT_LE(*read, *c.at_most);
    }
}

// ---- progress ----

TEST(Progress, WithoutACurrentJobNothingIsCountedOrReported) {
    site_case site("progress_unset");
    site.put("a.bin", random_bytes(300'000, 9));
    std::vector<progress_report> reports;
    progress_record progress{record_into(reports), "Downloading", 0, 1, 0};

    current_progress = nullptr;
    EXPECT_EQ(fetch_text(site.url("a.bin")).size(), 300'000u);

    // Set on this thread only: a fetch on another thread reports to its own job (none).
    current_progress = &progress;
    std::thread([&] { EXPECT_EQ(fetch_text(site.url("a.bin")).size(), 300'000u); }).join();
    current_progress = nullptr;

    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(progress.done, 0u);
    EXPECT_EQ(progress.last_tick, 0u);
}

TEST(Progress, ChunksWithin100MsGiveAtMostOneReportAndAreAllCounted) {
    site_case site("progress_quick");
    const fs::path folder = scratch::folder("progress_quick");
    const std::string body = random_bytes(2'000, 10);
    site.put("a.bin", body);
    std::vector<progress_report> reports;
    progress_record progress{record_into(reports), "Downloading a.bin", 5, 10'000, 0};

    // Two chunks 20 ms apart.
    current_progress = &progress;
    EXPECT_TRUE(download_file(site.url("a.bin", "~slow-1000-20/"), folder / "a", sha256_of(body)));
    current_progress = nullptr;

    EXPECT_EQ(progress.done, 5u + 2'000u);
    ASSERT_LE(reports.size(), 1u);
    if (!reports.empty()) {
        EXPECT_EQ(reports[0].doing, "Downloading a.bin");
        // The first read is reported once written: one chunk, or both if they came together.
        EXPECT_TRUE(reports[0].done == 5u + 1'000u || reports[0].done == 5u + 2'000u) << reports[0].done;
        EXPECT_EQ(reports[0].total, 10'000u);
        EXPECT_NE(progress.last_tick, 0u);
    }
}

TEST(Progress, ChunksFurtherApartAreEachReported) {
    site_case site("progress_slow");
    // Pieces of 64 KiB, each within one read, 150 ms apart: every piece starts a new report.
    constexpr std::size_t piece = 65'536;
    static_assert(piece <= read_chunk_size);
    const std::string body = random_bytes(3 * piece, 11);
    site.put("a.bin", body);
    std::vector<progress_report> reports;
    progress_record progress{record_into(reports), "Fetching", 0, body.size(), 0};

    current_progress = &progress;
    const std::string fetched = fetch_text(site.url("a.bin", "~slow-65536-150/"));
    current_progress = nullptr;

    EXPECT_EQ(fetched, body);
    // One report per piece; a stalled reader may find two pieces together and skip one.
    ASSERT_GE(reports.size(), 2u);
    ASSERT_LE(reports.size(), 3u);
    for (std::size_t index = 0; index < reports.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(reports[index].total, body.size());
        EXPECT_LE(reports[index].done, body.size());
        if (index > 0) {
            EXPECT_GT(reports[index].done, reports[index - 1].done);
        }
    }
    EXPECT_LE(reports[0].done, piece);
    EXPECT_EQ(progress.done, body.size());
}

TEST(Progress, AJobWithoutACallbackIsStillCounted) {
    site_case site("progress_no_callback");
    site.put("a.bin", random_bytes(5'000, 12));
    progress_record progress;
    progress.done = 1;

    current_progress = &progress;
    EXPECT_EQ(fetch_text(site.url("a.bin")).size(), 5'000u);
    current_progress = nullptr;

    EXPECT_EQ(progress.done, 5'001u);
    EXPECT_EQ(progress.last_tick, 0u);
}
