// torvale-release lint: each fault the launcher would silently mishandle is found and placed.
#include "release/lint.h"

#include "scratch.h"

#include <gtest/gtest.h>

namespace {

// A run of 64 "a" characters is also 64 lower-case hex digits, which is the form lint asks of a
// digest. lint_manifest is handed text alone, so no content has to hash to these values.
const std::string digest_a(64, 'a');
const std::string digest_b(64, 'b');

std::string file_entry(const std::string& name, const std::string& sha256 = digest_a) {
    return "{\"name\":\"" + name + "\",\"sha256\":\"" + sha256 + "\",\"path\":\"files/x\",\"size\":4}";
}

// A file entry with a chunk index member written as `chunks` (JSON text).
std::string chunked_entry(const std::string& chunks) {
    // The chunks text goes in without quotes or checks, so a case can give an object or, as
    // chunks_not_object does, a bare string.
    return "{\"name\":\"big.bin\",\"sha256\":\"" + digest_a +
           "\",\"path\":\"files/x\",\"size\":4,\"chunks\":" + chunks + "}";
}

// One sheet as a three-value array: sheet(68, 10) gives [68,10,"bbb..."] with digest_b as the last
// value.
std::string sheet(int offset, int size, const std::string& digest = digest_b) {
    return std::to_string(offset).insert(0, 1, '[') + "," + std::to_string(size) + ",\"" + digest + "\"]";
}

// The files argument is a comma-separated list without its brackets. pictures_members is appended
// straight after the pack's path, so it must begin with a comma. An empty pictures_members or
// launcher leaves that whole object out of the manifest, not an empty object in it.
std::string manifest(const std::string& files, const std::string& pictures_members = "",
                     const std::string& launcher = "") {
    std::string text = "{\"version\":\"1\",\"windows\":{\"files\":[" + files + "]";
    if (!pictures_members.empty())
        text +=
            ",\"pictures\":{\"sha256\":\"" + digest_a + "\",\"path\":\"files/p\"" + pictures_members + "}";
    if (!launcher.empty()) text += ",\"launcher\":" + launcher;
    return text + "}}";
}

// The sheets follow the head without a gap: the head ends at 68, the first sheet covers 68 up to
// 78, and the second starts at 78. This must stay below digest_b, because sheet reads it as a
// default argument and objects in one file are initialized in the order they are defined.
const std::string good_sheets = ",\"head\":68,\"sheets\":[" + sheet(68, 10) + "," + sheet(78, 5) + "]";

// An empty list gives an empty string, so comparing with "" checks for no findings and still
// prints every finding when it fails.
std::string all(const std::vector<std::string>& findings) {
    std::string text;
    for (const std::string& finding : findings) text += finding + "\n";
    return text;
}

// The manifest carries each optional part once, a chunk index, a picture pack and a launcher with
// its size, so a rule that is too strict about any of them shows here. The "e" stands in a literal
// of its own because a hex escape takes in every hex digit that follows it.
TEST(Lint, ACleanManifestHasNoFindings) {
    // Windows upper-cases one unit at a time: "ß" has no one-unit upper case, so it is not "SS".
    const std::string text =
        manifest(file_entry("torvale3d.exe") + "," + file_entry("data.bin") + "," +
                     file_entry("stra\xC3\x9F"
                                "e") +
                     "," + file_entry("STRASSE") + "," +
                     chunked_entry("{\"path\":\"chunks/x\",\"size\":68,\"sha256\":\"" + digest_b + "\"}"),
                 good_sheets, "{\"sha256\":\"" + digest_a + "\",\"path\":\"files/l\",\"size\":9}");
    EXPECT_EQ(all(lint_manifest(text)), "");
}

// A case passes when at least one finding has the wanted place and words. Further findings from
// the same body are allowed, so a fault may set off more than one rule.
TEST(Lint, FindsEachFaultWhereItIs) {
    struct faulty {
        const char* label;
        std::string body;
        const char* where;  // the finding must begin with this place
        const char* says;
    };
    // Right length and valid hex, so the letter case is the only thing wrong with it.
    const std::string upper(64, 'A');
    // Indexes count from zero, and a clash between two names is expected at the later entry:
    // "A.dll" then "a.DLL" is reported at files[1]. In sheets_overlap the first sheet ends at 68 +
    // 10 = 78 while the second starts at 75; in gap_after_head the sheet starts at 70, two bytes
    // past the head. too_large appends spaces to a valid manifest, which leaves the JSON valid and
    // makes its length the only fault.
    const std::vector<faulty> cases = {
        {"not_json", "{\"windows\":{}} x", "manifest", "not one JSON value"},
        {"windows_false", "{\"windows\":false}", "windows", "refuses"},
        {"windows_missing", "{\"version\":\"1\"}", "windows", "refuses"},
        {"no_version", "{\"version\":12,\"windows\":{}}", "version", "no version"},
        {"missing_digest", manifest("{\"name\":\"a.dll\",\"path\":\"files/x\",\"size\":1}"),
         "windows.files[0].sha256", "missing"},
        {"empty_digest", manifest(file_entry("a.dll", "")), "windows.files[0].sha256", "missing"},
        {"upper_case_digest", manifest(file_entry("ok.dll") + "," + file_entry("a.dll", upper)),
         "windows.files[1].sha256", "upper case"},
        {"short_digest", manifest(file_entry("a.dll", "abc")), "windows.files[0].sha256", "64 lower-case"},
        {"folder_in_name", manifest(file_entry("data/x.bin")), "windows.files[0].name", "folder part"},
        {"dot_dot", manifest(file_entry("..")), "windows.files[0].name", "folder"},
        {"device_name", manifest(file_entry("nul.txt")), "windows.files[0].name", "device"},
        {"trailing_dot", manifest(file_entry("game.")), "windows.files[0].name", "dot or a space"},
        {"empty_name", manifest(file_entry("")), "windows.files[0].name", "skips"},
        {"same_file_twice", manifest(file_entry("A.dll") + "," + file_entry("a.DLL")),
         "windows.files[1].name", "same file"},
        {"same_file_beyond_ascii",
         manifest(file_entry("\xC3\xA9t\xC3\xA9.dll") + "," + file_entry("\xC3\x89T\xC3\x89.dll")),
         "windows.files[1].name", "same file"},
        {"same_greek_file", manifest(file_entry("\xCF\x83") + "," + file_entry("\xCE\xA3")),
         "windows.files[1].name", "same file"},
        {"zero_in_name", manifest(file_entry("torvale3d.exe\\u0000.txt")), "windows.files[0].name", "unsafe"},
        {"shadows_temporary", manifest(file_entry("a.dll") + "," + file_entry("a.dll.new")),
         "windows.files[1].name", "downloads"},
        {"temporary_alone", manifest(file_entry("readme.NEW")), "windows.files[0].name", "temporaries"},
        {"patch_beside_its_file", manifest(file_entry("x.dat") + "," + file_entry("x.dat.Patch")),
         "windows.files[1].name", "a patch of"},
        {"pack_name_as_file", manifest(file_entry("pictures.sha256")), "windows.files[0].name",
         "uses itself"},
        {"lock_name_as_file", manifest(file_entry("Torvale.LOCK")), "windows.files[0].name", "uses itself"},
        {"no_path", manifest("{\"name\":\"a.dll\",\"sha256\":\"" + digest_a + "\",\"size\":1}"),
         "windows.files[0].path", "missing"},
        {"entry_not_object", manifest("\"a.dll\""), "windows.files[0]", "not an object"},
        {"two_value_sheet",
         manifest(file_entry("a.dll"), ",\"head\":68,\"sheets\":[" + sheet(68, 10) + ",[78,5]]"),
         "windows.pictures.sheets[1]", "fewer than three"},
        {"head_zero", manifest(file_entry("a.dll"), ",\"head\":0,\"sheets\":[" + sheet(0, 10) + "]"),
         "windows.pictures.head", "whole pack"},
        {"head_missing", manifest(file_entry("a.dll"), ",\"sheets\":[" + sheet(68, 10) + "]"),
         "windows.pictures.head", "whole pack"},
        {"gap_after_head", manifest(file_entry("a.dll"), ",\"head\":68,\"sheets\":[" + sheet(70, 10) + "]"),
         "windows.pictures.sheets[0][0]", "head"},
        {"sheets_overlap",
         manifest(file_entry("a.dll"),
                  ",\"head\":68,\"sheets\":[" + sheet(68, 10) + "," + sheet(75, 5) + "]"),
         "windows.pictures.sheets[1][0]", "sheet before"},
        {"empty_sheet", manifest(file_entry("a.dll"), ",\"head\":68,\"sheets\":[" + sheet(68, 0) + "]"),
         "windows.pictures.sheets[0][1]", "empty"},
        {"upper_sheet_digest",
         manifest(file_entry("a.dll"), ",\"head\":68,\"sheets\":[" + sheet(68, 10, upper) + "]"),
         "windows.pictures.sheets[0][2]", "always fetched"},
        {"fractional_size",
         manifest("{\"name\":\"a.dll\",\"sha256\":\"" + digest_a + "\",\"path\":\"p\",\"size\":1.5}"),
         "windows.files[0].size", "whole byte count"},
        {"launcher_upper_case",
         manifest(file_entry("a.dll"), "", "{\"sha256\":\"" + upper + "\",\"path\":\"files/l\"}"),
         "windows.launcher.sha256", "upper case"},
        {"launcher_no_path", manifest(file_entry("a.dll"), "", "{\"sha256\":\"" + digest_a + "\"}"),
         "windows.launcher.path", "missing"},
        {"launcher_no_size",
         manifest(file_entry("a.dll"), "", "{\"sha256\":\"" + digest_a + "\",\"path\":\"l\"}"),
         "windows.launcher.size", "does not bound"},
        {"chunks_not_object", manifest(chunked_entry("\"chunks/x\"")), "windows.files[0].chunks",
         "fetched whole"},
        {"chunks_upper_digest",
         manifest(chunked_entry("{\"path\":\"chunks/x\",\"size\":68,\"sha256\":\"" + upper + "\"}")),
         "windows.files[0].chunks.sha256", "upper case"},
        {"chunks_no_path", manifest(chunked_entry("{\"size\":68,\"sha256\":\"" + digest_b + "\"}")),
         "windows.files[0].chunks.path", "missing"},
        {"chunks_no_size", manifest(chunked_entry("{\"path\":\"chunks/x\",\"sha256\":\"" + digest_b + "\"}")),
         "windows.files[0].chunks.size", "fetched whole"},
        {"too_large", manifest(file_entry("a.dll")) + std::string(8388607, ' '), "manifest", "8,388,607"},
    };
    for (const faulty& c : cases) {
        const std::vector<std::string> findings = lint_manifest(c.body);
        bool placed = false;
        // rfind with position 0 tests only the start of the finding. The ": " after the place
        // makes the match exact: "windows.files[0]" does not accept a finding about
        // "windows.files[0].name".
        for (const std::string& finding : findings)
            placed = placed || (finding.rfind(std::string(c.where) + ": ", 0) == 0 &&
                                finding.find(c.says) != std::string::npos);
        // EXPECT, not ASSERT, so one failing case does not hide the ones after it.
        EXPECT_TRUE(placed) << c.label << ": wanted \"" << c.where << ": ..." << c.says << "\", got:\n"
                            << all(findings);
    }
}

// Sizes are judged against the stored files beside the manifest, as a launcher downloading them
// would meet them.
TEST(Lint, NamesSizesThatDifferFromTheStoredFiles) {
    const std::filesystem::path releases = scratch::folder("lint_sizes") / "releases";
    scratch::write(releases / "files" / "right", "four");
    scratch::write(releases / "files" / "longer", "five!");
    scratch::write(releases / "files" / "launcher", "launcher bytes");
    // This file really exists where "../outside" leads, and its 14 bytes differ from the listed
    // size of 1. If lint followed the path out of the releases folder, a finding for files[3]
    // would appear and break the comparison below.
    scratch::write(releases.parent_path() / "outside", "not the site's");
    // The name is built from the size and the last two characters of the path, so files/right
    // gives "n4ht" at size 4 and "n5ht" at size 5, and the entries do not share a name. The path
    // needs at least two characters, or substr throws.
    const auto entry = [](const std::string& path, int size) {
        return "{\"name\":\"n" + std::to_string(size) + path.substr(path.size() - 2) + "\",\"sha256\":\"" +
               digest_a + "\",\"path\":\"" + path + "\",\"size\":" + std::to_string(size) + "}";
    };
    const std::string body =
        manifest(entry("files/right", 4) + "," + entry("files/longer", 4) + "," + entry("files/missing", 4) +
                     "," + entry("../outside", 1) + "," + entry("files/right", 5),
                 "", "{\"sha256\":\"" + digest_a + "\",\"path\":\"files/launcher\",\"size\":3}");
    // The whole text is compared, so silence is checked as well: files[0] matches its 4 bytes,
    // while files[2] is not stored and files[3] lies outside, and neither gets a size finding
    // here.
    EXPECT_EQ(
        all(lint_stored_sizes(body, releases)),
        "windows.files[1].size: the stored file holds 5 bytes: the launcher refuses the download or stops it "
        "short\n"
        "windows.files[4].size: the stored file holds 4 bytes: the launcher refuses the download or stops it "
        "short\n"
        "windows.launcher.size: the stored file holds 14 bytes: the launcher refuses the download or stops "
        "it "
        "short\n");
}

}  // namespace
