// torvale-release's publications side by side with what the site already holds: stored files left as
// they lie, the site's lock, the launcher entry kept, refresh, and dry runs that write nothing.
#include "common/files.h"
#include "common/json.h"
#include "release/history.h"
#include "release/lint.h"
#include "release/manifest_signature.h"
#include "release/release.h"
#include "release/site_lock.h"
#include "release/terminal_progress.h"
#include "test_keys.h"
#include "tool_fixtures.h"

#include <cstring>
#include <gtest/gtest.h>
#include <map>

namespace {

using fixtures::filler;

// Each line gets its own newline, so an empty list gives "" and a list with entries gives text.
// The tests compare a command's problems with "" for success, and a failed comparison then prints
// the problems themselves.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The file is opened just long enough to read its stamp and closes with `in`. The expectation is
// not an ASSERT because gtest's ASSERT macros need a function returning void; after a failure the
// caller gets the stamp as far as it was filled.
file_stamp stamp(const std::filesystem::path& path) {
    file_stamp result;
    const unique_file in(open_file(path, "rb"));
    EXPECT_TRUE(in && stamp_of(in.get(), result)) << path;
    return result;
}

// Every file of a folder with its stamp and bytes: what "nothing written" is checked against.
std::map<std::string, std::pair<std::string, std::uint64_t>> snapshot(const std::filesystem::path& folder) {
    std::map<std::string, std::pair<std::string, std::uint64_t>> files;
    // A missing folder counts as an empty one, since recursive_directory_iterator would throw on
    // it.
    if (!std::filesystem::exists(folder)) return files;
    // Keys are paths relative to the folder with forward slashes, so two snapshots compare entry
    // by entry. The write time stands beside the bytes because a file rewritten with the same
    // content would otherwise look untouched. Folders themselves are not recorded.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().lexically_relative(folder).generic_string()] = {scratch::read(entry.path()),
                                                                               stamp(entry.path()).written};
    return files;
}

// Reads the manifest now being served, so a value kept from an earlier call still shows the older
// release after the next publication. If parsing fails, the body is printed with the failure.
json_value manifest_of(const std::filesystem::path& site) {
    const std::string body = scratch::read(site / "play/releases/manifest.json");
    json_value parsed;
    EXPECT_TRUE(parse_json(body.data(), body.size(), parsed)) << body;
    return parsed;
}

// Gathers all findings into one list, so a single comparison with an empty vector stands for every
// check called here. The manifest is read once and each check judges that same text.
std::vector<std::string> site_lint(const std::filesystem::path& site) {
    const std::filesystem::path releases = site / "play/releases";
    const std::string body = scratch::read(releases / "manifest.json");
    std::vector<std::string> findings = lint_manifest(body);
    // The braces make one list of function pointers, which works because the four checks share a
    // signature: manifest text and releases folder in, findings out. A check with other parameters
    // needs its own call, as lint_manifest has.
    for (auto check : {lint_stored_sizes, lint_stored_digests, lint_chunk_indexes, lint_patches})
        for (std::string& finding : check(body, releases)) findings.push_back(std::move(finding));
    return findings;
}

// One test's site with a ready publishing input and whatever the tool said through it. `folder`
// must stay declared before `input`, since members are initialised in that order and `input` is
// built from it. The callbacks hold `this`, so a copied or moved object would still report into
// the vectors of the first one.
struct signed_site {
    std::filesystem::path folder;
    release_input input;
    std::vector<std::string> lines;
    std::vector<std::string> warnings;

    // The two empty braces leave launcher and notes unset, and the release starts as version "1".
    // Tests change single members of `input` between runs, so a setting made for one publication
    // stays in force for the next until it is reset.
    explicit signed_site(const std::string& name)
        : folder(scratch::folder(name)), input{folder / "build", folder / "site", {}, {}, "1"} {
        input.key = test_keys::private_pem_path("a");
        input.expires_days = 30;
        input.report = [this](const std::string& line) { lines.push_back(line); };
        input.warn = [this](const std::string& warning) { warnings.push_back(warning); };
    }
    std::filesystem::path releases() const { return folder / "site/play/releases"; }
};

// A launcher that carries test key "a", as a build with that release key does.
std::string launcher_with_key_a(const std::string& code) {
    // The key is written as a PEM block, base64 of its DER form between the usual markers, into
    // the bytes of the executable. Other `code` gives a launcher with another digest and the same
    // key.
    return fixtures::windows_x64_executable(code + " -----BEGIN PUBLIC KEY-----\n" +
                                            base64_encode(public_key_der(test_keys::public_key("a"))) +
                                            "\n-----END PUBLIC KEY-----\n");
}

// The manifest's text without its serial and expiry: what a refresh must leave as it was.
std::string without_serial_and_expiry(std::string manifest) {
    // Cuts from the member's name through its last digit and leaves the punctuation around it:
    // `"serial": 17, "x"` becomes `, "x"`. Both texts of a comparison lose the same pieces, so
    // what is left must match byte for byte. A member that is absent is passed over.
    for (const char* member : {"\"serial\": ", "\"expires\": "}) {
        const std::size_t at = manifest.find(member);
        if (at == std::string::npos) continue;
        // The search for the end starts behind the member's name, so it stops at the first
        // character after the number and not at the opening quote.
        const std::size_t end = manifest.find_first_not_of("0123456789", at + std::strlen(member));
        manifest.erase(at, end - at);
    }
    return manifest;
}

TEST(StoredFiles, AreNeverWrittenAgainAndOneWithOtherBytesIsReplaced) {
    signed_site site("stored_kept");
    scratch::write(site.folder / "build/torvale3d.exe", filler(3000, 1));
    scratch::write(site.folder / "build/world.pak", filler(1536 * 1024, 2));  // with a chunk index
    ASSERT_EQ(joined(publish_release(site.input)), "");
    const json_value first = manifest_of(site.folder / "site");
    // The pointers lead into `first`, which must therefore stay alive and unchanged for as long as
    // `entries` is used.
    std::map<std::string, const json_value*> entries;
    for (const json_value& entry : first.member("windows").member("files").items)
        entries[entry.text_or("name", "")] = &entry;
    ASSERT_EQ(entries.size(), 2u);
    const std::string game = entries["torvale3d.exe"]->text_or("path", "");
    const std::string world = entries["world.pak"]->text_or("path", "");
    const std::string index = entries["world.pak"]->member("chunks").text_or("path", "");
    // text_or gives "" when world.pak has no chunk index. The stamp below would then be taken of
    // the releases folder itself, so the test stops here.
    ASSERT_FALSE(index.empty());
    const std::map<std::string, file_stamp> before = {{game, stamp(site.releases() / game)},
                                                      {world, stamp(site.releases() / world)},
                                                      {index, stamp(site.releases() / index)}};

    // A second publication of the same files under a new version: every name keeps its file.
    site.input.version = "2";
    ASSERT_EQ(joined(publish_release(site.input)), "");
    // Stamps are compared and not bytes: writing the same content again would pass a byte
    // comparison, and this test is about files not being written at all.
    for (const auto& [path, was] : before) EXPECT_EQ(stamp(site.releases() / path), was) << path;

    // A stored copy overwritten with other bytes of the same size is found by lint, and the next
    // publication puts the right bytes back under a new file.
    scratch::write(site.releases() / game, filler(3000, 9));
    EXPECT_NE(joined(site_lint(site.folder / "site")).find("holds other bytes"), std::string::npos);
    site.input.version = "3";
    ASSERT_EQ(joined(publish_release(site.input)), "");
    EXPECT_EQ(scratch::read(site.releases() / game), filler(3000, 1));
    EXPECT_EQ(site_lint(site.folder / "site"), std::vector<std::string>{});
    // After three publications, one of them a replacement, no name containing ".incoming" may be
    // left anywhere under the site.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(site.folder / "site"))
        EXPECT_EQ(entry.path().filename().string().find(".incoming"), std::string::npos) << entry.path();
}

// Publishing, refreshing and pruning all meet the same foreign lock file, and each must give up
// with the holder's own words. The manifest is compared around the refused publication to show
// that nothing was replaced while the lock belonged to someone else.
TEST(SiteLock, AHeldLockIsWaitedForThenNamedAndDryRunsTakeNone) {
    signed_site site("site_lock");
    scratch::write(site.folder / "build/torvale3d.exe", "game");
    ASSERT_EQ(joined(publish_release(site.input)), "");
    EXPECT_FALSE(scratch::exists(site.folder / "site" / site_lock_name)) << "the lock outlived its run";
    const std::string served = scratch::read(site.releases() / "manifest.json");

    // A plain file under the lock's name is enough to play another holder. Its text matters,
    // because the refusals below must quote "process 4242" from it.
    scratch::write(site.folder / "site" / site_lock_name,
                   "torvale-release publish 7, process 4242, since noon\n");
    site.input.version = "2";
    // Nobody releases this lock, so the wait is cut to 300 milliseconds; the run has to end by
    // itself and report the holder.
    site.input.lock_wait = std::chrono::milliseconds(300);
    const std::string refused = joined(publish_release(site.input));
    EXPECT_NE(refused.find("process 4242"), std::string::npos) << refused;
    EXPECT_NE(refused.find(site_lock_name), std::string::npos) << refused;
    EXPECT_EQ(scratch::read(site.releases() / "manifest.json"), served);

    // Refresh takes the same input type as a rollback. The second value is the serial to go back
    // to, left at 0 here, and the last is the number of days until expiry.
    rollback_input again{site.folder / "site", 0, site.input.key, 30};
    again.lock_wait = std::chrono::milliseconds(100);
    EXPECT_NE(joined(refresh_release(again)).find("process 4242"), std::string::npos);
    // The `false` is the dry-run switch: this is a prune that would really remove files, and so it
    // has to respect the lock.
    EXPECT_NE(joined(prune_site(
                         site.folder / "site", 1, [](const std::filesystem::path&) {}, {}, false,
                         std::chrono::milliseconds(100)))
                  .find("process 4242"),
              std::string::npos);

    // A dry run judges the site all the same, and leaves the holder's lock alone.
    site.input.dry_run = true;
    EXPECT_EQ(joined(publish_release(site.input)), "");
    EXPECT_TRUE(scratch::exists(site.folder / "site" / site_lock_name));

    // Released by its holder, the lock is taken, and gone again after the run.
    std::filesystem::remove(site.folder / "site" / site_lock_name);
    site.input.dry_run = false;
    EXPECT_EQ(joined(publish_release(site.input)), "");
    EXPECT_FALSE(scratch::exists(site.folder / "site" / site_lock_name));
}

// The steps build on each other: version 1 brings a launcher, version 2 inherits its entry,
// version 3 is refused under another key, and version 3 then goes out with the entry removed. Each
// step relies on the manifest the one before it left behind.
TEST(LauncherEntry, IsKeptWithoutLauncherRemovedOnlyWithNoLauncherAndNeverKeptUnverified) {
    signed_site site("launcher_kept");
    scratch::write(site.folder / "build/torvale3d.exe", "game 1");
    scratch::write(site.folder / "Torvale.exe", launcher_with_key_a("launcher 1"));
    site.input.launcher = site.folder / "Torvale.exe";
    site.input.new_key = true;  // a new site: no launcher of it carries the key yet
    ASSERT_EQ(joined(publish_release(site.input)), "");
    const std::string entry =
        manifest_of(site.folder / "site").member("windows").member("launcher").text_or("sha256", "");
    // Without this check two missing entries would both read as "" and the comparison after the
    // second release would pass for nothing.
    ASSERT_FALSE(entry.empty());

    // The next release without --launcher names the same launcher, still checked for the key.
    site.input.launcher.clear();
    site.input.new_key = false;
    site.input.version = "2";
    scratch::write(site.folder / "build/torvale3d.exe", "game 2");
    ASSERT_EQ(joined(publish_release(site.input)), "");
    EXPECT_EQ(manifest_of(site.folder / "site").member("windows").member("launcher").text_or("sha256", ""),
              entry);
    EXPECT_EQ(site_lint(site.folder / "site"), std::vector<std::string>{});

    // A site whose manifest no trusted key verifies: its launcher entry cannot be vouched for.
    const std::string served = scratch::read(site.releases() / "manifest.json");
    // The served manifest was signed with key "a", so under key "b" its signature does not verify.
    // Setting new_key does not make the old launcher entry acceptable: the publication must still
    // stop, and must name the switch that does without the entry.
    site.input.key = test_keys::private_pem_path("b");
    site.input.new_key = true;
    site.input.version = "3";
    const std::string refused = joined(publish_release(site.input));
    EXPECT_NE(refused.find("--no-launcher"), std::string::npos) << refused;
    EXPECT_EQ(scratch::read(site.releases() / "manifest.json"), served);

    // Removing it is said, in the dry run and in the publication.
    site.input.key = test_keys::private_pem_path("a");
    // The version stays "3" from here on, since neither the refused run nor the dry run published
    // it.
    site.input.new_key = false;
    site.input.no_launcher = true;
    site.input.dry_run = true;
    ASSERT_EQ(joined(publish_release(site.input)), "");
    EXPECT_NE(joined(site.lines).find("removed the launcher entry"), std::string::npos) << joined(site.lines);
    EXPECT_EQ(scratch::read(site.releases() / "manifest.json"), served);
    // The dry run has already reported the same sentence. Its lines have to go, or they would
    // satisfy the check of the real publication below.
    site.lines.clear();
    site.input.dry_run = false;
    ASSERT_EQ(joined(publish_release(site.input)), "");
    EXPECT_NE(joined(site.lines).find("removed the launcher entry"), std::string::npos) << joined(site.lines);
    EXPECT_EQ(manifest_of(site.folder / "site").member("windows").member("launcher").kind, json_kind::null);
}

// The release is published at a fixed time and refreshed twenty days later, first as a dry run and
// then in earnest. The two manifests are then compared with serial and expiry cut out, which shows
// that a refresh touches those two members and no other part of the text.
TEST(Refresh, SignsTheSameReleaseAgainUnderANewSerialAndExpiry) {
    signed_site site("refresh");
    scratch::write(site.folder / "build/torvale3d.exe", "game");
    scratch::write(site.folder / "notes.json", R"([{"title":"1","items":["first"]}])");
    site.input.notes = site.folder / "notes.json";
    site.input.clock = 1'800'000'000;
    ASSERT_EQ(joined(publish_release(site.input)), "");
    const std::string before = scratch::read(site.releases() / "manifest.json");
    json_value old_manifest = manifest_of(site.folder / "site");

    rollback_input refresh{site.folder / "site", 0, site.input.key, 90};
    // The new expiry counts from the refresh and not from the first publication: 20 days later
    // plus 90 days of validity is 110 days after the starting clock, 1'809'504'000.
    refresh.clock = 1'800'000'000 + 20 * 86400;
    refresh.report = [&site](const std::string& line) { site.lines.push_back(line); };
    refresh.dry_run = true;
    const auto untouched = snapshot(site.folder / "site");
    ASSERT_EQ(joined(refresh_release(refresh)), "");
    EXPECT_EQ(snapshot(site.folder / "site"), untouched) << "a dry run wrote";
    refresh.dry_run = false;
    ASSERT_EQ(joined(refresh_release(refresh)), "");

    const std::string after = scratch::read(site.releases() / "manifest.json");
    json_value new_manifest = manifest_of(site.folder / "site");
    const std::uint64_t serial = static_cast<std::uint64_t>(new_manifest.number_or("serial", 0));
    EXPECT_GT(serial, static_cast<std::uint64_t>(old_manifest.number_or("serial", 0)));
    EXPECT_EQ(new_manifest.number_or("expires", 0), 1'800'000'000.0 + 110 * 86400);
    const std::vector<p256_public_key> keys{test_keys::public_key("a")};
    // The signature file is read from the site as well, so this fails if the refresh replaced the
    // manifest and left the signature of the old one beside it. The check runs at the refresh's
    // own clock.
    EXPECT_TRUE(check_signed_manifest(after, scratch::read(site.releases() / "manifest.json.sig"), keys, 0,
                                      refresh.clock)
                    .accepted);
    // Nothing else changed: the files a player holds, the version, the notes.
    EXPECT_EQ(without_serial_and_expiry(after), without_serial_and_expiry(before));
    EXPECT_EQ(scratch::read(site.folder / "site/play/api/patch_notes"),
              scratch::read(site.folder / "notes.json"));
    const std::string said = joined(site.lines);
    EXPECT_NE(said.find("serial " + std::to_string(serial)), std::string::npos) << said;
    EXPECT_NE(said.find(key_id(test_keys::public_key("a"))), std::string::npos) << said;
    // The comparison without serial and expiry would also hold if the refresh had written nothing,
    // so the full texts must differ.
    EXPECT_NE(before, after);
}

// Every dry run judges as its command would and leaves every file of the site as it lay.
TEST(DryRuns, WriteNothing) {
    signed_site site("dry_runs");
    scratch::write(site.folder / "build/torvale3d.exe", "game 1");
    ASSERT_EQ(joined(publish_release(site.input)), "");
    // The serial of release 1 is read before release 2 replaces the manifest; it is the target of
    // the rollback below.
    const std::uint64_t first =
        static_cast<std::uint64_t>(manifest_of(site.folder / "site").number_or("serial", 0));
    site.input.version = "2";
    scratch::write(site.folder / "build/torvale3d.exe", "game 2");
    scratch::write(site.folder / "build/big.pak", filler(1100 * 1024, 3));
    ASSERT_EQ(joined(publish_release(site.input)), "");
    // Taken with two releases on the site, so that the rollback has somewhere to go and a prune
    // that keeps one release has something to remove.
    const auto untouched = snapshot(site.folder / "site");

    std::vector<std::string> removed;
    rollback_input back{site.folder / "site", first, site.input.key, 30};
    back.dry_run = true;
    back.report = [&site](const std::string& line) { site.lines.push_back(line); };
    // The build changes once more, so the publishing dry run has a new file it would have to
    // store, and a write would show in the snapshot.
    scratch::write(site.folder / "build/torvale3d.exe", "game 3");
    site.input.version = "3";
    site.input.dry_run = true;
    // Each row pairs a command with a text its report must contain. The lambdas capture by
    // reference and read `site.input` and `back` when they run. Refresh is given the rollback's
    // input, yet its text names release 2: it signs what is being served, not the release whose
    // serial `back` carries.
    const struct {
        const char* label;
        std::function<std::vector<std::string>()> run;
        const char* says;  // in the lines reported
    } runs[] = {
        {"publish", [&] { return publish_release(site.input); }, "nothing written (dry run)"},
        {"rollback", [&] { return roll_back(back); }, "nothing written (dry run)"},
        {"refresh", [&] { return refresh_release(back); }, "would publish release 2"},
        {"prune",
         [&] {
             // Prune names its paths through the callback and not through `report`, which is why
             // its row has no text to look for and `removed` is checked after the loop.
             return prune_site(
                 site.folder / "site", 1,
                 [&](const std::filesystem::path& path) { removed.push_back(path.string()); }, {}, true);
         },
         nullptr},
    };
    for (const auto& run : runs) {
        // Publish and rollback are expected to say the same words, so lines left over from one
        // would let the other pass.
        site.lines.clear();
        EXPECT_EQ(joined(run.run()), "") << run.label;
        if (run.says) {
            EXPECT_NE(joined(site.lines).find(run.says), std::string::npos)
                << run.label << joined(site.lines);
        }
        // Compared after each command and not once at the end, so that the label names the one
        // that wrote.
        EXPECT_EQ(snapshot(site.folder / "site"), untouched) << run.label << " wrote";
    }
    EXPECT_FALSE(removed.empty()) << "the prune's dry run named nothing it would remove";
}

TEST(SiteFolder, APlayFolderIsRefusedNamingTheSiteAndANewSiteIsSaid) {
    signed_site site("site_folder");
    scratch::write(site.folder / "build/torvale3d.exe", "game");
    ASSERT_EQ(joined(publish_release(site.input)), "");
    EXPECT_NE(joined(site.lines).find("starting a new site at"), std::string::npos) << joined(site.lines);
    // The first run's lines hold the very sentence that must be missing from the second run's.
    site.lines.clear();
    site.input.version = "2";
    ASSERT_EQ(joined(publish_release(site.input)), "");
    EXPECT_EQ(joined(site.lines).find("starting a new site"), std::string::npos) << joined(site.lines);

    // The play folder with and without a trailing slash, and two folders below it: all four must
    // lead back to the same site folder in the refusal. The slash gives a path whose last part is
    // empty, a form of its own to handle.
    for (const char* inside : {"site/play", "site/play/", "site/play/releases", "site/play/api"}) {
        site.input.site_folder = site.folder / inside;
        const std::string refused = joined(publish_release(site.input));
        // Named as the tool names it: absolute, with the platform's separators.
        const std::string right = path_utf8((site.folder / "site").lexically_normal());
        EXPECT_NE(refused.find("--site=" + right), std::string::npos) << inside << ": " << refused;
        // Publishing creates "play" under the site folder it is given, so a refusal that came too
        // late would leave one such as site/play/play.
        EXPECT_FALSE(scratch::exists(site.folder / inside / "play")) << inside;
    }
}

}  // namespace

namespace {

// The patch step counts the files that changed, each once, and its lines come in file order
// whatever the threads did.
TEST(PatchStep, CountsTheChangedFilesOnceAndReportsInFileOrder) {
    // Six files of 40000 bytes, each from its own filler seed, so no two share content. One bit is
    // then flipped in torvale3d.exe, f1.dat and f3.dat: the sizes stay equal, the digests do not,
    // and f0, f2 and f4 must not be counted.
    signed_site site("patch_step");
    for (int i = 0; i < 5; ++i)
        scratch::write(site.folder / "build" / ("f" + std::to_string(i) + ".dat"), filler(40000, 10 + i));
    scratch::write(site.folder / "build/torvale3d.exe", filler(40000, 1));
    ASSERT_EQ(joined(publish_release(site.input)), "");
    std::string edited = filler(40000, 1);
    edited[20000] ^= 1;
    scratch::write(site.folder / "build/torvale3d.exe", edited);
    for (int i : {1, 3}) {
        edited = filler(40000, 10 + i);
        edited[100] ^= 1;
        scratch::write(site.folder / "build" / ("f" + std::to_string(i) + ".dat"), edited);
    }
    std::vector<std::string> begun;
    std::size_t told_total = 0;
    // The callback adds to `begun` without a lock, so it counts on being called by one thread at a
    // time. The last parameter is not needed here.
    site.input.patch_progress = [&](std::size_t count, std::size_t total, const std::string& name,
                                    std::uint64_t) {
        begun.push_back(std::to_string(count) + " " + name);
        told_total = total;
    };
    site.input.version = "2";
    site.lines.clear();
    ASSERT_EQ(joined(publish_release(site.input)), "");
    EXPECT_EQ(told_total, 3u);
    EXPECT_EQ(begun, (std::vector<std::string>{"1 f1.dat", "2 f3.dat", "3 torvale3d.exe"}));
    std::vector<std::string> patched;
    // "patch " is six characters long, and the name runs from there to the next space: in a line
    // starting "patch f1.dat " the space is found at 12, so 12 - 6 = 6 characters are taken. A
    // name with a space in it would be cut short.
    for (const std::string& line : site.lines)
        if (line.starts_with("patch ")) patched.push_back(line.substr(6, line.find(' ', 6) - 6));
    EXPECT_EQ(patched, (std::vector<std::string>{"f1.dat", "f3.dat", "torvale3d.exe"})) << joined(site.lines);
    EXPECT_EQ(site_lint(site.folder / "site"), std::vector<std::string>{});
}

// On a terminal the line is redrawn in place and cleared before another line; off one, plain lines.
TEST(Progress, RedrawsOnATerminalAndPrintsPlainLinesOffOne) {
    const std::filesystem::path folder = scratch::folder("progress_lines");
    const std::string digested = "1.0 kB of 2.0 kB digested (50%)";
    const std::string patches = "patches 1/2: a.dat, 26.0 MB";
    // The text is padded to 60 columns so that a shorter line covers what a longer one left. Texts
    // here must not exceed 60 characters, or the subtraction wraps around. With the 17 characters
    // of the prefix a line takes 77 columns, which the 78 blanks of a clearing cover.
    const auto drawn = [](const std::string& text) {
        return "\rtorvale-release: " + text + std::string(60 - text.size(), ' ');
    };
    // On a terminal: the first line, the clearing, the second line and one newline at the end.
    // Elsewhere each line brings its own newline, and neither interrupt nor finish adds anything.
    const struct {
        bool terminal;
        std::string expected;
    } cases[] = {
        {true, drawn(digested) + "\r" + std::string(78, ' ') + "\r" + drawn(patches) + "\n"},
        {false, "torvale-release: " + digested + "\ntorvale-release: " + patches + "\n"},
    };
    for (const auto& c : cases) {
        const std::filesystem::path path = folder / (c.terminal ? "terminal" : "plain");
        {
            // The inner block ends before the file is read back, so the handle is closed and its
            // buffered bytes are on disk. `progress` is declared after `out` and thus destroyed
            // while the file is still open.
            const unique_file out(open_file(path, "wb"));
            // Both durations are zero because the expected text needs each call to write at once,
            // however quickly the next one follows.
            terminal_progress progress(out.get(), c.terminal, std::chrono::milliseconds(0),
                                       std::chrono::milliseconds(0));
            progress.show(1000, 2000);
            progress.interrupt();
            progress.show_patches(1, 2, "a.dat", 26'000'000);
            progress.finish();
        }
        EXPECT_EQ(scratch::read(path), c.expected) << (c.terminal ? "terminal" : "plain");
    }
}

}  // namespace
