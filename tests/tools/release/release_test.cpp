// torvale-release: what it refuses, and that what it publishes is what the launcher reads.
#include "release/release.h"

#include "common/json.h"
#include "common/sha256.h"
#include "common/sha256_file.h"
#include "refusal.h"
#include "release/lint.h"
#include "release/names.h"
#include "release/store.h"
#include "tool_fixtures.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using fixtures::filler;
using fixtures::pack_of;
using scratch::read;
using scratch::write;

// Gives "" for an empty list, which is how success is compared, and one line for each problem
// otherwise, so a search for a phrase covers all of them at once.
std::string joined(const std::vector<std::string>& problems) {
    std::string text;
    for (const std::string& problem : problems) text += problem + "\n";
    return text;
}

// Parses the manifest the site serves at this moment. The result is a value of its own, so it can
// be kept and compared after a later publication has replaced the file.
json_value parsed_manifest(const std::filesystem::path& site) {
    const std::string body = read(site / "play/releases/manifest.json");
    json_value manifest;
    EXPECT_TRUE(parse_json(body.data(), body.size(), manifest)) << body;
    return manifest;
}

// The two lists meet at the border of each rule: COM1 is refused and com10.txt allowed, aux.dll is
// refused and aux-files.dll allowed. Device names count in any case and with any extension, even
// after a space as in "CON .txt", and the superscript one in the COM row counts as a digit.
TEST(UnsafeNames, WindowsDevicesTrailingDotsAndFolderPartsAreRefused) {
    const char* refused[] = {"CON",
                             "con.txt",
                             "NUL",
                             "nul.tar.gz",
                             "aux.dll",
                             "Prn",
                             "COM1",
                             "com9.log",
                             "LPT1.txt",
                             "lpt3",
                             "COM\xc2\xb9.bin",
                             "CON .txt",
                             "name.",
                             "name ",
                             "..",
                             ".",
                             "",
                             "a/b",
                             "a\\b",
                             "c:x",
                             "what?.txt",
                             "star*.dll",
                             "pipe|x",
                             "tab\tname",
                             "bad\xff.bin",
                             "\xed\xa0\x80.bin" /* a UTF-16 surrogate written as UTF-8 */};
    // The function answers with the reason a name cannot be used, and with an empty text for a
    // name that can.
    for (const char* name : refused) EXPECT_NE(unsafe_name_reason(name), "") << '"' << name << '"';
    // The literal with the umlaut is split in two because a hex escape takes every hex digit that
    // follows: "\xbc" directly before "ber" would swallow the b and the e as well. The file names
    // further down are split for the same cause.
    const char* allowed[] = {"torvale3d.exe",
                             "CONSOLE.txt",
                             "con_",
                             "com10.txt",
                             "lpt.txt",
                             "aux-files.dll",
                             "nulls.bin",
                             ".hidden",
                             "a b.txt",
                             "\xc3\xbc"
                             "ber.dat",
                             "COM0x.txt"};
    for (const char* name : allowed) EXPECT_EQ(unsafe_name_reason(name), "") << '"' << name << '"';
}

// Names any file system can hold; the names only Linux can hold are checked in the posix test.
TEST(Publish, RefusesNamesTheLauncherUsesItselfAndSubFolders) {
    // The mixed case in several rows is deliberate: X.DAT.patch collides with x.dat, and
    // Manifest.Serial is refused however it is written. A name ending in .new is refused even with
    // no file beside it that it could be the temporary of, as readme.NEW shows.
    expect_refused({
        {"launcher_temporary", {"a.bin", "a.bin.new"}, "a.bin.new"},
        {"pack_temporary", {"pictures.tpak.new"}, "pictures.tpak.new"},
        {"pack_digest", {"pictures.sha256"}, "pictures.sha256"},
        {"serial_record", {"Manifest.Serial"}, "Manifest.Serial"},
        {"any_temporary", {"readme.NEW"}, "readme.NEW"},
        {"patch_beside_its_file", {"x.dat", "X.DAT.patch"}, "X.DAT.patch"},
        {"sub_folder", {"ok.dll", "maps/"}, "maps"},
    });
}

// A good pack of three sheets is damaged in one place per case. Its head is 20 bytes plus 24 for
// each sheet, and as the cases use it, the sheet count lies at byte 8, a sheet's size at 12 within
// its entry and its offset at 16.
TEST(Publish, RefusesPacksThatCannotBeUpdatedSheetBySheet) {
    const std::string good = pack_of({filler(100, 1), filler(200, 2), filler(300, 3)});
    const std::size_t first_entry = 20;
    // Overwrites `bytes` bytes from `at`, lowest byte first, in a copy of the good pack: 100000 in
    // four bytes becomes a0 86 01 00. The pack keeps its length, so nothing but the chosen field
    // is wrong.
    auto patched = [&](std::size_t at, std::uint64_t value, int bytes) {
        std::string pack = good;
        for (int i = 0; i < bytes; ++i) pack[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
        return pack;
    };
    // 20 + 3 * 24 = 92, where the first sheet begins. The sheets of 100, 200 and 300 bytes then
    // start at 92, 192 and 392, and the pack ends at 692.
    const std::uint64_t head = 20 + 3 * 24;
    struct bad_pack {
        const char* label;
        std::string bytes;
        const char* says;
    };
    // Sheets must follow the head and each other without gap or overlap. An offset of 93 leaves a
    // byte unused, 142 puts sheet 1 inside sheet 0, and a pack of 691 bytes is one short for sheet
    // 2. Where a sheet is at fault the problem must give its number, counted from 0.
    const std::vector<bad_pack> cases = {
        {"not_a_pack", "PK\x03\x04" + good.substr(4), "TPAK"},
        {"shorter_than_header", good.substr(0, 12), "shorter"},
        {"too_many_sheets", patched(8, 100000, 4), "100000"},
        {"table_cut_short", good.substr(0, 60), "cut short"},
        {"gap_after_head", patched(first_entry + 16, head + 1, 8), "sheet 0"},
        {"overlap", patched(first_entry + 24 + 16, head + 50, 8), "sheet 1"},
        {"empty_sheet", patched(first_entry + 24 + 12, 0, 4), "sheet 1"},
        {"runs_past_end", good.substr(0, good.size() - 1), "sheet 2"},
        {"bytes_after_last", good + "x", "after the last sheet"},
    };
    for (const bad_pack& c : cases) {
        const std::filesystem::path folder = scratch::folder(std::string("pack_") + c.label);
        write(folder / "build/pictures.tpak", c.bytes);
        // The game is present, so the build lacks nothing else a release needs and the pack is
        // what stops it.
        write(folder / "build/torvale3d.exe", "game");
        const std::vector<std::string> problems =
            publish_release({folder / "build", folder / "site", {}, {}, "1"});
        const std::string text = joined(problems);
        EXPECT_NE(text.find("pictures.tpak"), std::string::npos) << c.label << ":\n" << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << c.label << ":\n" << text;
        EXPECT_FALSE(std::filesystem::exists(folder / "site")) << c.label;
    }
}

TEST(Publish, RefusesNotesAndInputsItCannotUse) {
    std::string i386 = fixtures::windows_x64_executable("code");
    // The machine field follows the four-byte PE signature, so these offsets hold as long as the
    // fixture puts its PE header at 0x40. The low byte comes first. The rest stays a well-formed
    // x64 file, which leaves the machine as the one thing to object to.
    i386[0x44] = '\x4c';  // the machine 0x014c
    i386[0x45] = '\x01';
    struct bad_input {
        const char* label;
        const char* notes;  // nullptr: no notes file given
        bool missing_launcher;
        std::string launcher;  // the launcher's bytes; empty: none given
        const char* says;
    };
    // Notes must start with the bracket itself: a leading space, a byte order mark and an object
    // all get the same answer. `missing_launcher` names a file that does not exist, while an empty
    // `launcher` text means that none is passed at all.
    const std::vector<bad_input> cases = {
        {"notes_with_space", " [{\"title\":\"x\",\"items\":[]}]", false, "", "begin with"},
        {"notes_with_bom", "\xef\xbb\xbf[]", false, "", "begin with"},
        {"notes_object", "{\"title\":\"x\"}", false, "", "begin with"},
        {"notes_broken", "[{\"title\":", false, "", "not one JSON array"},
        {"no_launcher", nullptr, true, "", "launcher"},
        {"launcher_of_text", nullptr, false, "just sixteen b.\n", "not a Windows x64 executable"},
        {"launcher_for_32_bits", nullptr, false, i386, "not a Windows x64 executable"},
    };
    for (const bad_input& c : cases) {
        const std::filesystem::path folder = scratch::folder(std::string("input_") + c.label);
        write(folder / "build/torvale3d.exe", "game");
        release_input input{folder / "build", folder / "site", {}, {}, "1"};
        if (c.notes) {
            write(folder / "notes.json", c.notes);
            input.notes = folder / "notes.json";
        }
        if (c.missing_launcher) input.launcher = folder / "no-such-launcher.exe";
        if (!c.launcher.empty()) {
            write(folder / "launcher.exe", c.launcher);
            input.launcher = folder / "launcher.exe";
        }
        const std::string text = joined(publish_release(input));
        EXPECT_NE(text.find(c.says), std::string::npos) << c.label << ":\n" << text;
        // Looks for the manifest and not for the site folder, because the manifest is what would
        // make a release visible.
        EXPECT_FALSE(std::filesystem::exists(folder / "site/play/releases/manifest.json")) << c.label;
    }
}

// A launcher carries the serial of the newest release when it was built; published with a lower
// serial, it would refuse the very release that brings it.
TEST(Publish, RefusesALauncherWhoseFloorIsAboveTheNewSerial) {
    const std::filesystem::path folder = scratch::folder("launcher_floor");
    write(folder / "build/torvale3d.exe", "game");
    const std::int64_t clock = 1'800'000'000;
    // The two floors sit on either side of the limit. The new release's serial is 1'800'000'000
    // here, taken from the clock, so an equal floor is accepted and one higher by 1 is refused.
    for (const std::uint64_t floor : {std::uint64_t{1'800'000'000}, std::uint64_t{1'800'000'001}}) {
        SCOPED_TRACE(floor);
        write(folder / "launcher.exe",
              fixtures::windows_x64_executable("code torvale-serial-floor:\0 data torvale-serial-floor:" +
                                               std::to_string(floor) + std::string(1, '\0') + "more"));
        // Each floor gets a site of its own, so the second run starts afresh and does not continue
        // from the serial of the first.
        release_input input{
            folder / "build", folder / "site" / std::to_string(floor), folder / "launcher.exe", {}, "1"};
        input.clock = clock;
        const std::string text = joined(publish_release(input));
        // Both outcomes are checked against `above`: the message must appear and the manifest be
        // missing in one case, and the other way round in the other.
        const bool above = floor > static_cast<std::uint64_t>(clock);
        EXPECT_EQ(text.find("serial floor 1800000001") != std::string::npos, above) << text;
        EXPECT_EQ(
            std::filesystem::exists(folder / "site" / std::to_string(floor) / "play/releases/manifest.json"),
            !above);
    }
}

// The manifest, read back with the launcher's own JSON reader, names exactly the published bytes.
TEST(Publish, ManifestNamesEveryFileAndSheetByTheDigestOfItsBytes) {
    const std::filesystem::path folder = scratch::folder("published");
    // The first and third sheets are the same bytes on purpose: both must be listed, each at its
    // own offset, with the same digest.
    const std::vector<std::string> sheets = {filler(1000, 1), filler(3000, 2), filler(1000, 1), filler(5, 3)};
    write(folder / "build/pictures.tpak", pack_of(sheets));
    write(folder / "build/torvale3d.exe", filler(70000, 4));
    write(folder / "build" /
              utf8_path("\xc3\xbc"
                        "ber (1) &#.txt"),
          "same bytes");
    // Shares its content with the umlaut file. Stored paths come from the digest, so two manifest
    // entries point to one stored file.
    write(folder / "build/copy.txt", "same bytes");
    const std::string launcher = fixtures::windows_x64_executable(filler(5000, 5));
    write(folder / "launcher.exe", launcher);
    const std::string notes = "[{\"title\":\"First \\\"light\\\"\",\"items\":[\"\xc3\xa9t\xc3\xa9\"]}]";
    write(folder / "notes.json", notes);
    // Quotes, a backslash, a newline, a control character and a non-ASCII letter must all come
    // back unchanged from the JSON. The space after \x01 ends that escape.
    const std::string version = "1.0 \"dawn\"\\\n\x01 \xc3\xa9";

    const std::vector<std::string> problems = publish_release(
        {folder / "build", folder / "site", folder / "launcher.exe", folder / "notes.json", version});
    ASSERT_TRUE(problems.empty()) << joined(problems);

    const std::filesystem::path releases = folder / "site/play/releases";
    const json_value manifest = parsed_manifest(folder / "site");
    EXPECT_EQ(manifest.member("version").text, version);
    EXPECT_EQ(read(folder / "site/play/api/patch_notes"), notes);

    // The digest is taken from the source file and must agree in three places: the entry's sha256,
    // its path, and the bytes really stored under that path. A wrong file under a right name is
    // therefore noticed too.
    auto check_stored = [&](const json_value& entry, const std::filesystem::path& source) {
        const std::string digest = file_sha256(source);
        EXPECT_EQ(entry.text_or("sha256", ""), digest) << path_utf8(source);
        EXPECT_EQ(entry.text_or("path", ""), "files/" + digest);
        EXPECT_EQ(file_sha256(releases / utf8_path(entry.text_or("path", ""))), digest);
    };
    const json_value& files = manifest.member("windows").member("files");
    // The build folder holds four files, but pictures.tpak has an entry of its own and is not
    // listed among the files.
    ASSERT_EQ(files.items.size(), 3u);
    // The manifest lists files in byte order of their names, so the umlaut, which starts with
    // 0xc3, comes after every ASCII name.
    const char* names[] = {"copy.txt", "torvale3d.exe",
                           "\xc3\xbc"
                           "ber (1) &#.txt"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_STREQ(files.items[i].text_or("name", ""), names[i]);
        check_stored(files.items[i], folder / "build" / utf8_path(names[i]));
        EXPECT_EQ(files.items[i].number_or("size", -1),
                  static_cast<double>(std::filesystem::file_size(folder / "build" / utf8_path(names[i]))));
    }
    check_stored(manifest.member("windows").member("launcher"), folder / "launcher.exe");
    EXPECT_EQ(manifest.member("windows").member("launcher").number_or("size", -1),
              static_cast<double>(launcher.size()));

    const json_value& pictures = manifest.member("windows").member("pictures");
    check_stored(pictures, folder / "build/pictures.tpak");
    // 20 + 24 * 4 = 116, the length of the pack's head with four sheets and so the offset of the
    // first one.
    const double head = 20 + 24 * 4;
    EXPECT_EQ(pictures.number_or("head", 0), head);
    const json_value& listed = pictures.member("sheets");
    ASSERT_EQ(listed.items.size(), sheets.size());
    // Follows the sheets as they lie one behind the other: they start at 116, 1116, 4116 and 5116.
    // The sum is kept as a double because the JSON reader gives numbers as doubles, and sizes like
    // these are exact in one.
    double offset = head;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const json_value& entry = listed.items[i];
        // A sheet is a plain array of offset, size and digest, in that order. The length is
        // asserted before the three are read by index.
        ASSERT_EQ(entry.items.size(), 3u);
        EXPECT_EQ(entry.items[0].number, offset) << i;
        EXPECT_EQ(entry.items[1].number, static_cast<double>(sheets[i].size())) << i;
        sha256_hasher hasher;
        hasher.update(sheets[i].data(), sheets[i].size());
        EXPECT_EQ(entry.items[2].text, finish_hex(hasher)) << i;
        offset += static_cast<double>(sheets[i].size());
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(releases))
        EXPECT_EQ(path_utf8(entry.path().filename()).find(".incoming"), std::string::npos) << entry.path();
    // What torvale-release writes, lint finds nothing in.
    const std::string text = read(releases / "manifest.json");
    EXPECT_EQ(lint_manifest(text), std::vector<std::string>{});
    EXPECT_EQ(lint_stored_sizes(text, releases), std::vector<std::string>{});
}

// A launcher in the middle of an update still finds every file its older manifest names.
TEST(Publish, ANewReleaseKeepsTheFilesOfTheOldOneAndItsNotes) {
    const std::filesystem::path folder = scratch::folder("republished");
    write(folder / "build/torvale3d.exe", "game");
    write(folder / "build/a.bin", "first");
    write(folder / "notes.json", "[]");
    ASSERT_TRUE(publish_release({folder / "build", folder / "site", {}, folder / "notes.json", "1"}).empty());
    // a.bin sorts before torvale3d.exe, so index 0 is the file that changes, here and in the
    // second manifest.
    const std::string first_path =
        parsed_manifest(folder / "site").member("windows").member("files").items[0].text_or("path", "");

    write(folder / "build/a.bin", "second");
    // Notes are left out this time, and the ones from the first release must still be served
    // afterwards.
    ASSERT_TRUE(publish_release({folder / "build", folder / "site", {}, {}, "2"}).empty());
    const json_value second = parsed_manifest(folder / "site");
    EXPECT_EQ(second.member("version").text, "2");
    EXPECT_NE(second.member("windows").member("files").items[0].text_or("path", ""), first_path);
    // Reads the old path, which the new manifest no longer names, and expects the old bytes there.
    EXPECT_EQ(read(folder / "site/play/releases" / first_path), "first");
    EXPECT_EQ(read(folder / "site/play/api/patch_notes"), "[]");
    EXPECT_FALSE(second.member("windows").member("pictures").truthy());
    EXPECT_FALSE(second.member("windows").member("launcher").truthy());
}

// Releases the launcher would take but a player could not play, or whose notes would show blank.
TEST(Publish, RefusesReleasesAPlayerCannotPlay) {
    struct unplayable {
        const char* label;
        std::vector<std::string> files;
        const char* version;
        const char* notes;  // nullptr: none given
        const char* says;
    };
    // torvale3d.dll is a near miss: the name must match with its extension. Notes are numbered
    // from 1 in the problems, so the fault in the second element is reported as patch note 2.
    const std::vector<unplayable> cases = {
        {"empty_build", {}, "1", nullptr, "holds no files"},
        {"no_game_executable", {"data.pak", "torvale3d.dll"}, "1", nullptr, "no torvale3d.exe"},
        {"no_version", {"torvale3d.exe"}, "", nullptr, "--version is missing"},
        {"note_not_an_object",
         {"torvale3d.exe"},
         "1",
         "[\"Fixed the bridge\"]",
         "patch note 1: not an object"},
        {"note_without_title", {"torvale3d.exe"}, "1", "[{\"heading\":\"x\",\"items\":[]}]", "\"title\""},
        {"items_not_a_list",
         {"torvale3d.exe"},
         "1",
         "[{\"title\":\"a\",\"items\":[]},{\"title\":\"b\",\"items\":\"x\"}]",
         "patch note 2: \"items\""},
        {"item_not_a_text", {"torvale3d.exe"}, "1", "[{\"title\":\"a\",\"items\":[{\"t\":1}]}]", "\"items\""},
    };
    for (const unplayable& c : cases) {
        const std::filesystem::path folder = scratch::folder(std::string("unplayable_") + c.label);
        // Created separately because the empty build has no file whose writing would create the
        // folder; the case is about a folder without files, not a missing one.
        std::filesystem::create_directories(folder / "build");
        for (const std::string& name : c.files) write(folder / "build" / name, "bytes of " + name);
        release_input input{folder / "build", folder / "site", {}, {}, c.version};
        if (c.notes) {
            write(folder / "notes.json", c.notes);
            input.notes = folder / "notes.json";
        }
        const std::string text = joined(publish_release(input));
        EXPECT_NE(text.find(c.says), std::string::npos) << c.label << ":\n" << text;
        // The whole site folder must be absent, so the checks have to finish before the first
        // write.
        EXPECT_FALSE(std::filesystem::exists(folder / "site")) << c.label;
    }
    // The game's executable is found whatever its case, as Windows finds it.
    const std::filesystem::path folder = scratch::folder("unplayable_case");
    write(folder / "build/Torvale3D.exe", "game");
    EXPECT_EQ(joined(publish_release({folder / "build", folder / "site", {}, {}, "1"})), "");
}

}  // namespace
