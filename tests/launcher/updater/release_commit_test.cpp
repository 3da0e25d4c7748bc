// A release switched whole: nothing moves until every new file is proven, proven files are kept
// for the next run, a run stopped during the moves is finished by the next, and a held file is
// waited for a bounded time and then named.

#include "launcher/updater/release_commit.h"

#include "file_hold.h"
#include "launcher/updater/manifest.h"
#include "launcher/updater/sync.h"
#include "scratch.h"
#include "test_release.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using test_release::state;

// A release of two files and a pictures pack over an installed one of the same names.
struct two_releases {
    test_release::release site;
    std::filesystem::path folder;
    std::string old_a = "old a", old_b = "old b", new_a = test_pack::sheet_bytes(3000, 1),
                new_b = test_pack::sheet_bytes(2000, 2);
    test_pack::pack old_pack = test_pack::make({test_pack::sheet_bytes(700, 3)}),
                    new_pack =
                        test_pack::make({test_pack::sheet_bytes(700, 3), test_pack::sheet_bytes(900, 4)});
    std::string manifest;

    explicit two_releases(const std::string& name)
        : site("commit/" + name + "/"), folder(scratch::folder("commit_" + name)) {
        site.put("releases/pictures.tpak", new_pack.bytes);
        manifest = "{\"version\":\"2\",\"windows\":{\"files\":[" + site.publish("a.bin", new_a, "v2/a.bin") +
                   "," + test_release::file_json("b.bin", new_b, "v2/b.bin") +
                   "],\"pictures\":" + new_pack.pictures_json("pictures.tpak") + "}}";
        site.put_manifest(manifest);
        scratch::write(folder / "a.bin", old_a);
        scratch::write(folder / "b.bin", old_b);
        scratch::write(folder / "pictures.tpak", old_pack.bytes);
        scratch::write(folder / "pictures.sha256", old_pack.sha256);
    }
    void publish_b() const { site.put("releases/v2/b.bin", new_b); }
    bool installed_old() const {
        return scratch::read(folder / "a.bin") == old_a && scratch::read(folder / "b.bin") == old_b &&
               scratch::read(folder / "pictures.tpak") == old_pack.bytes &&
               scratch::read(folder / "pictures.sha256") == old_pack.sha256;
    }
    bool installed_new() const {
        return scratch::read(folder / "a.bin") == new_a && scratch::read(folder / "b.bin") == new_b &&
               scratch::read(folder / "pictures.tpak") == new_pack.bytes &&
               scratch::read(folder / "pictures.sha256") == new_pack.sha256;
    }
    bool no_new_files() const {
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".new") return false;
        return true;
    }
    std::vector<std::string> requested_files(std::size_t from = 0) const {
        std::vector<std::string> paths;
        const auto all = site.requests("releases/v2/");
        for (std::size_t i = from; i < all.size(); ++i) paths.push_back(all[i].path);
        return paths;
    }
};

// Lowers the wait for held files for one test, as the page's Try again would find the file let go.
class short_wait {
public:
    explicit short_wait(replace_wait wait) : saved_(commit_replace_wait) { commit_replace_wait = wait; }
    ~short_wait() { commit_replace_wait = saved_; }
    short_wait(const short_wait&) = delete;
    short_wait& operator=(const short_wait&) = delete;

private:
    replace_wait saved_;
};

TEST(ReleaseSwitch, AFileMissingMidReleaseLeavesTheInstalledReleaseAndTheNextRunFetchesOnlyIt) {
    const two_releases r("missing");  // b.bin is not on the site yet: 404
    const auto failed = test_release::run(r.site.site_base_url(), r.folder);
    EXPECT_EQ(failed.end, update_end::files_failed);
    EXPECT_EQ(failed.messages.back(), state("failed", "Some files could not be fetched. Try again.", 1, 1));
    EXPECT_TRUE(r.installed_old());
    EXPECT_EQ(scratch::read(r.folder / "a.bin.new"), r.new_a);
    EXPECT_EQ(scratch::read(r.folder / "pictures.tpak.new"), r.new_pack.bytes);
    EXPECT_FALSE(scratch::exists(r.folder / "b.bin.new"));

    r.publish_b();
    const std::size_t pack_requests = r.site.requests("releases/pictures.tpak").size();
    const std::size_t before = r.site.requests("releases/v2/").size();
    const auto ready = test_release::run(r.site.site_base_url(), r.folder);
    EXPECT_EQ(ready.end, update_end::ready);
    EXPECT_TRUE(r.installed_new());
    EXPECT_TRUE(r.no_new_files());
    EXPECT_EQ(r.requested_files(before), std::vector<std::string>{"/commit/missing/releases/v2/b.bin"});
    EXPECT_EQ(r.site.requests("releases/pictures.tpak").size(), pack_requests);
}

// What a run killed after its first move leaves: that file in place, the others proven beside
// theirs. The next run moves them without a single download.
TEST(ReleaseSwitch, ARunStoppedDuringTheMovesIsFinishedByTheNextWithoutFetching) {
    const two_releases r("killed");
    r.publish_b();
    scratch::write(r.folder / "a.bin", r.new_a);
    scratch::write(r.folder / "b.bin.new", r.new_b);
    scratch::write(r.folder / "pictures.tpak.new", r.new_pack.bytes);

    const auto ready = test_release::run(r.site.site_base_url(), r.folder);
    EXPECT_EQ(ready.end, update_end::ready);
    EXPECT_TRUE(r.installed_new());
    EXPECT_TRUE(r.no_new_files());
    EXPECT_TRUE(r.site.requests("releases/v2/").empty());
    EXPECT_TRUE(r.site.requests("releases/pictures.tpak").empty());
}

TEST(ReleaseSwitch, LeftoversOfOtherReleasesAreFetchedAgainOrRemoved) {
    const two_releases r("leftovers");
    r.publish_b();
    scratch::write(r.folder / "a.bin.new", "a.bin of another release");
    scratch::write(r.folder / "pictures.tpak.new", r.old_pack.bytes);
    scratch::write(r.folder / "gone.bin.new", "a file no longer listed");
    scratch::write(r.folder / "Gone.bin", "the player's or an old release's; never touched");

    EXPECT_EQ(test_release::run(r.site.site_base_url(), r.folder).end, update_end::ready);
    EXPECT_TRUE(r.installed_new());
    EXPECT_TRUE(r.no_new_files());
    EXPECT_EQ(scratch::read(r.folder / "Gone.bin"), "the player's or an old release's; never touched");
    // a.bin's leftover is first gone on from, as any cut download is; proven wrong by the digest,
    // it costs one whole download.
    EXPECT_EQ(r.requested_files(), (std::vector<std::string>{"/commit/leftovers/releases/v2/a.bin",
                                                             "/commit/leftovers/releases/v2/a.bin",
                                                             "/commit/leftovers/releases/v2/b.bin"}));
}

// Only a plain ".new" of its own, no longer than its file, is taken; anything else at the name is
// cleared for the download, but a folder holding files, which the launcher never made, stays.
TEST(ReleaseSwitch, OnlyAPlainNewFileOfItsOwnIsTakenTheRestIsClearedOrNamed) {
    const auto outside = scratch::folder("commit_outside");
    const struct {
        const char* name;
        void (*plant)(const two_releases&, const std::filesystem::path& outside);
        update_end end;
        std::size_t b_requests;
    } cases[] = {
        {"hard link to the right bytes",
         [](const two_releases& r, const std::filesystem::path& elsewhere) {
             scratch::write(elsewhere / "b.bin", r.new_b);
             std::filesystem::create_hard_link(elsewhere / "b.bin", r.folder / "b.bin.new");
         },
         update_end::ready, 1},
        {"longer than listed",
         [](const two_releases& r, const std::filesystem::path&) {
             scratch::write(r.folder / "b.bin.new", r.new_b + std::string(5000, 'x'));
         },
         update_end::ready, 1},
        {"an empty folder",
         [](const two_releases& r, const std::filesystem::path&) {
             std::filesystem::create_directories(r.folder / "b.bin.new");
         },
         update_end::ready, 1},
        {"a folder holding files",
         [](const two_releases& r, const std::filesystem::path&) {
             scratch::write(r.folder / "b.bin.new" / "saved game", "the player's");
         },
         update_end::files_failed, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const two_releases r(std::string("planted") + std::to_string(&c - cases));
        r.publish_b();
        c.plant(r, outside);
        const auto ended = test_release::run(r.site.site_base_url(), r.folder);
        EXPECT_EQ(ended.end, c.end);
        EXPECT_EQ(r.site.requests("releases/v2/b.bin").size(), c.b_requests);
        if (c.end == update_end::ready) {
            EXPECT_TRUE(r.installed_new());
            EXPECT_EQ(std::filesystem::hard_link_count(r.folder / "b.bin"), 1u);
        } else {
            EXPECT_TRUE(r.installed_old());
            EXPECT_EQ(scratch::read(r.folder / "b.bin.new" / "saved game"), "the player's");
        }
    }
    EXPECT_EQ(scratch::read(outside / "b.bin"), test_pack::sheet_bytes(2000, 2))
        << "the file elsewhere is untouched";
}

// The commit looks at every temporary before it moves any: one that vanished since it was proven
// leaves the whole installed release as it was.
TEST(ReleaseSwitch, ACommitWhoseSecondTemporaryVanishedMovesNothing) {
    const auto folder = scratch::folder("commit_vanished");
    scratch::write(folder / "a.bin", "old a");
    scratch::write(folder / "b.bin", "old b");
    scratch::write(folder / "a.bin.new", "new a");
    const std::vector<staged_file> staged = {{"a.bin", folder / "a.bin.new", folder / "a.bin"},
                                             {"b.bin", folder / "b.bin.new", folder / "b.bin"}};
    const commit_result result = commit_release(staged);
    EXPECT_EQ(result.outcome, commit_result::end::failed);
    EXPECT_EQ(result.file, "b.bin");
    EXPECT_EQ(result.moved, 0u);
    EXPECT_EQ(scratch::read(folder / "a.bin"), "old a");
    EXPECT_EQ(scratch::read(folder / "a.bin.new"), "new a");
}

TEST(ReleaseSwitch, AHeldFileIsWaitedForThenNamedAndTheNextRunMovesWithoutFetching) {
    const two_releases r("held");
    r.publish_b();
    const short_wait wait({3, 50});
    {
        const file_hold game_holds(r.folder / "b.bin");
        ASSERT_TRUE(game_holds.held());
        const auto held = test_release::run(r.site.site_base_url(), r.folder);
        EXPECT_EQ(held.end, update_end::files_in_use);
        EXPECT_EQ(held.messages.back(),
                  state("failed", "b.bin is in use. Close Torvale to finish the update", 1, 1));
        EXPECT_EQ(scratch::read(r.folder / "b.bin.new"), r.new_b);
    }
    // Looked at once let go: on Windows the holder keeps the test from reading it too.
    EXPECT_TRUE(r.installed_old());
    const std::size_t before = r.site.requests("releases/v2/").size();
    const auto pack_requests = r.site.requests("releases/pictures.tpak").size();
    EXPECT_EQ(test_release::run(r.site.site_base_url(), r.folder).end, update_end::ready);
    EXPECT_TRUE(r.installed_new());
    EXPECT_TRUE(r.no_new_files());
    EXPECT_EQ(r.requested_files(before), std::vector<std::string>{});
    EXPECT_EQ(r.site.requests("releases/pictures.tpak").size(), pack_requests);
}

TEST(ReleaseSwitch, AFileLetGoWithinTheWaitIsMovedInTheSameRun) {
    const two_releases r("let_go");
    r.publish_b();
    const short_wait wait({40, 50});
    file_hold scanner(r.folder / "a.bin");
    ASSERT_TRUE(scanner.held());
    std::thread let_go([&scanner] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        scanner.let_go();
    });
    const auto result = test_release::run(r.site.site_base_url(), r.folder);
    let_go.join();
    EXPECT_EQ(result.end, update_end::ready);
    EXPECT_TRUE(r.installed_new());
}

TEST(ReleaseSwitch, ATargetThatIsAFolderIsNotWaitedForAndNothingMoves) {
    const auto folder = scratch::folder("commit_folder");
    std::filesystem::create_directories(folder / "b.bin" / "inside");
    scratch::write(folder / "a.bin.new", "new a");
    scratch::write(folder / "b.bin.new", "new b");
    scratch::write(folder / "a.bin", "old a");
    const short_wait wait({1000, 1000});  // a wait here would hold the test for a quarter hour
    const commit_result result = commit_release({{"a.bin", folder / "a.bin.new", folder / "a.bin"},
                                                 {"b.bin", folder / "b.bin.new", folder / "b.bin"}});
    EXPECT_EQ(result.outcome, commit_result::end::failed);
    EXPECT_EQ(result.file, "b.bin");
    EXPECT_EQ(result.moved, 0u);
    EXPECT_EQ(scratch::read(folder / "a.bin"), "old a");
    EXPECT_EQ(scratch::read(folder / "a.bin.new"), "new a");
}

}  // namespace
