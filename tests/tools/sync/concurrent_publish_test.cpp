// Two publications to one site at once (a CI pipeline triggered twice), as two torvale-release
// processes: the second waits for the first, and the site always serves one whole release whose
// stored files match their digests, which a new player installs.
#include "release/history.h"
#include "release/lint.h"
#include "release/manifest_pair.h"
#include "release_fixture.h"
#include "run_tool.h"
#include "test_keys.h"
#include "test_site.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

const std::filesystem::path sync_tool = utf8_path(TORVALE_SYNC_TOOL);
const std::filesystem::path release_tool = utf8_path(TORVALE_RELEASE_TOOL);

// A build big enough that two publications of it overlap: files of their own per run, one shared
// with the other run (stored under the same digest by both), and a file with a chunk index.
std::filesystem::path make_build(const std::filesystem::path& work, const std::string& run, unsigned seed) {
    const std::filesystem::path build = work / ("build_" + run);
    std::filesystem::remove_all(build);
    scratch::write(build / "torvale3d.exe", "game " + run);
    scratch::write(build / "shared.dat", fixtures::filler(300 * 1024, 7));
    scratch::write(build / "world.pak", fixtures::filler(1100 * 1024, seed));
    for (int i = 0; i < 8; ++i)
        scratch::write(build / ("part" + std::to_string(i) + ".dat"),
                       fixtures::filler(32 * 1024, seed * 100 + i));
    return build;
}

std::vector<std::string> lint_site(const std::filesystem::path& releases) {
    const std::string body = scratch::read(releases / "manifest.json");
    std::vector<std::string> findings = lint_manifest(body);
    for (auto check : {lint_stored_sizes, lint_stored_digests, lint_chunk_indexes, lint_patches})
        for (std::string& finding : check(body, releases)) findings.push_back(std::move(finding));
    const std::string signature = scratch::read(releases / "manifest.json.sig");
    for (std::string& finding : lint_signature(body, signature, {test_keys::public_key("a")}, -1))
        findings.push_back(std::move(finding));
    return findings;
}

TEST(ConcurrentPublish, TwoRunsAtOnceLeaveOneWholeReleaseThatInstalls) {
    const std::filesystem::path work = scratch::folder("concurrent_publish");
    test_site::clear_files("tools/concurrent/");
    const std::filesystem::path site = test_site::root() / "tools/concurrent";
    const std::filesystem::path releases = site / "play/releases";
    const auto publish_args = [&](const std::filesystem::path& build, const std::string& version) {
        return std::vector<std::string>{"--build=" + path_utf8(build), "--site=" + path_utf8(site),
                                        "--version=" + version,
                                        "--key=" + path_utf8(test_keys::private_pem_path("a")), "--expires=7",
                                        // Patches take the most time and are not what is raced here.
                                        "--patches-from=0"};
    };
    // The second run starts this long after the first: together, while the first stores its
    // files, and while it writes its manifest.
    const int delays_ms[] = {0, 20, 150};
    for (std::size_t round = 0; round < std::size(delays_ms); ++round) {
        SCOPED_TRACE("round " + std::to_string(round) + ", second run after " +
                     std::to_string(delays_ms[round]) + " ms");
        const std::string first = "a" + std::to_string(round);
        const std::string second = "b" + std::to_string(round);
        const std::filesystem::path build_a = make_build(work, first, static_cast<unsigned>(2 * round + 1));
        const std::filesystem::path build_b = make_build(work, second, static_cast<unsigned>(2 * round + 2));
        tool_result run_a;
        tool_result run_b;
        std::thread other(
            [&] { run_a = run_tool(release_tool, publish_args(build_a, first), work / (first + ".out")); });
        std::this_thread::sleep_for(std::chrono::milliseconds(delays_ms[round]));
        run_b = run_tool(release_tool, publish_args(build_b, second), work / (second + ".out"));
        other.join();
        EXPECT_EQ(run_a.exit_code, 0) << run_a.output;
        EXPECT_EQ(run_b.exit_code, 0) << run_b.output;
        EXPECT_EQ(lint_site(releases), std::vector<std::string>{});
        // One after the other: each run has a serial of its own, kept in the history, and the one
        // served is the newest as it was published.
        const std::vector<std::uint64_t> serials = history_serials(releases);
        EXPECT_EQ(serials.size(), 2 * (round + 1));
        ASSERT_FALSE(serials.empty());
        EXPECT_EQ(scratch::read(history_manifest(releases, serials[0])),
                  scratch::read(releases / "manifest.json"));
        EXPECT_FALSE(scratch::exists(site / site_lock_name));
        const std::string served = scratch::read(releases / "manifest.json");
        EXPECT_TRUE(served.find("\"version\": \"" + first + "\"") != std::string::npos ||
                    served.find("\"version\": \"" + second + "\"") != std::string::npos)
            << served.substr(0, 200);
    }

    // A new player installs what the site serves.
    const tool_result sync =
        run_tool(sync_tool,
                 {"--site=" + test_site::url("tools/concurrent/play/"), "--game=" + path_utf8(work / "game"),
                  "--key=" + path_utf8(test_keys::public_pem_path("a")), "--strict"},
                 work / "sync.out");
    EXPECT_EQ(sync.exit_code, 0) << sync.output;
}

}  // namespace
