// Reading the release manifest: which documents are accepted, the version text, and which file
// entries and sheet entries the updater gets to see.

#include "launcher/updater/manifest.h"

#include "release/chunk_index.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

// EXPECT_TRUE is used because ASSERT_TRUE returns without a value and does not compile in a
// function that returns one. A body that fails to parse is reported with its text, and the caller
// goes on with whatever the value then holds.
json_value parsed(const std::string& body) {
    json_value manifest;
    EXPECT_TRUE(parse_json(body.data(), body.size(), manifest)) << body;
    return manifest;
}

TEST(Manifest, AcceptsOnlyOneValueWithATruthyWindowsMember) {
    struct example {
        const char* body;
        bool accepted;
    };
    // Truthiness follows JavaScript: null, false, 0 and empty text count as missing, while an
    // empty object or array counts as present. Whitespace may surround the one value, but a second
    // value or stray text after it refuses the whole document.
    const example examples[] = {
        {"", false},
        {"[]", false},
        {"{}", false},
        {"{\"windows\":null}", false},
        {"{\"windows\":false}", false},
        {"{\"windows\":0}", false},
        {"{\"windows\":\"\"}", false},
        {"[{\"windows\":{}}]", false},
        {"{\"windows\":{}}", true},
        {"{\"windows\":[]}", true},
        {"{\"windows\":\"x\"}", true},
        {"{\"windows\":true}", true},
        {" \r\n{\"windows\":{}} \t\n", true},
        {"{\"windows\":{}}x", false},
        {"{\"windows\":{}}{}", false},
        {"{\"windows\":{}", false},
    };
    for (const example& e : examples) {
        // A fresh value for each example keeps members read from an earlier body from deciding a
        // later one.
        json_value manifest;
        EXPECT_EQ(parse_manifest(e.body, manifest), e.accepted) << e.body;
    }
}

TEST(Manifest, VersionFallsBackToBuildThenToNothing) {
    EXPECT_EQ(release_version(parsed(R"({"version":"1.2","build":"77"})")), "1.2");
    EXPECT_EQ(release_version(parsed(R"({"build":"77"})")), "77");
    // A version that is a number is not turned into text. It counts as absent, so the build is
    // taken, and without a build the result is empty.
    EXPECT_EQ(release_version(parsed(R"({"version":12,"build":"77"})")), "77");
    EXPECT_EQ(release_version(parsed(R"({"version":12})")), "");
    EXPECT_EQ(release_version(parsed(R"({})")), "");
    EXPECT_EQ(release_version(parsed(R"(["1.2"])")), "");
}

TEST(Manifest, ByteCountsDropFractionsAndNeverWrap) {
    EXPECT_EQ(byte_count(0), 0u);
    EXPECT_EQ(byte_count(10.9), 10u);
    // This is 2^53 - 1. Up to here a double holds each whole number exactly, so the count must
    // come back without rounding.
    EXPECT_EQ(byte_count(9007199254740991.0), 9007199254740991u);
    EXPECT_EQ(byte_count(-5), 0u);
    // 1e30 is far above the largest 64-bit count, about 1.8e19. Converting such a double directly
    // is undefined in C++, so the value has to be capped before the conversion.
    EXPECT_EQ(byte_count(1e30), UINT64_MAX);
    // NaN compares false with every number, so a plain test for below zero or above the limit
    // would let it through to the conversion.
    EXPECT_EQ(byte_count(std::numeric_limits<double>::quiet_NaN()), 0u);
}

TEST(Manifest, FileNamesThatLeaveTheFolderOrNameADeviceAreUnsafe) {
    // These are near misses that a check written too broadly would refuse: COM10 has two digits,
    // LPT has none, com1x and nul_x.txt only begin like a device, and x..y holds two dots without
    // being the parent folder. A leading space is kept, unlike a trailing one.
    const char* safe[] = {"torvale3d.exe", "a",     "a.b.c",   "Console.dll", "COM10",  "LPT",
                          "nul_x.txt",     "com1x", ".hidden", "x..y",        "CONOUT", "caf\xC3\xA9.txt",
                          " lead"};
    for (const char* name : safe) EXPECT_TRUE(is_safe_file_name(name)) << name;

    const char* unsafe[] = {
        // Outside the folder, or an alternate stream.
        "",
        ".",
        "..",
        "data/x.bin",
        "a\\b",
        "c:x",
        "/abs",
        "x:stream",
        // Devices on Windows, whatever the case and extension.
        "CON",
        "con",
        "NUL",
        "nul.txt",
        "PRN",
        "AUX",
        "aux.dll",
        "COM1",
        "com9.log",
        "COM0",
        "LPT1.txt",
        "lpt9",
        "CONIN$",
        "conout$.x",
        "NUL .txt",
        "CON.tar.gz",
        "COM\xC2\xB9",
        "lpt\xC2\xB3.txt",
        // Trailing dots and spaces are trimmed by Windows, so the file would be another one.
        "game.",
        "game ",
        "a. ",
        "...",
    };
    for (const char* name : unsafe) EXPECT_FALSE(is_safe_file_name(name)) << name;
    // Cut at the zero byte, the name would open torvale3d.exe.
    EXPECT_FALSE(is_safe_file_name(std::string("torvale3d.exe\0.txt", 17)));
}

TEST(Manifest, FileEntriesKeepOrderDefaultsAndSkipUnsafeNames) {
    // Three of the nine entries survive. Four fall to their names (.., NUL, LPT1.txt, sub/x), one
    // is not an object and one has a number for a name. A wrong kind in any other field only
    // resets that field, so last.dat stays, with defaults.
    const json_value manifest = parsed(R"({"windows":{"files":[
        {"name":"torvale3d.exe","sha256":"aa","size":12.7,"path":"v3/torvale3d.exe"},
        {"name":"..","sha256":"bb","path":"up"},
        {"name":"NUL","sha256":"bb","path":"dev"},
        "not an object",
        {"name":"data.bin"},
        {"name":"LPT1.txt","sha256":"cc"},
        {"name":"sub/x","sha256":"dd"},
        {"name":5,"sha256":"ee"},
        {"name":"last.dat","sha256":7,"size":"12","path":["x"]}
    ]}})");
    const std::vector<file_entry> files = listed_files(manifest);
    // The checks below index into the list, so a wrong count has to end the test here instead of
    // reading past the end.
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].name, "torvale3d.exe");
    EXPECT_EQ(files[0].sha256, "aa");
    EXPECT_EQ(files[0].size, 12u);
    EXPECT_TRUE(files[0].size_listed);
    EXPECT_EQ(files[0].path, "v3/torvale3d.exe");
    EXPECT_EQ(files[1].name, "data.bin");
    EXPECT_EQ(files[1].sha256, "");
    // No size listed: the download and the space it needs are bounded by the cap.
    EXPECT_EQ(files[1].size, unlisted_size_cap);
    // The size alone cannot tell a listed value from the cap put in its place; this flag can.
    EXPECT_FALSE(files[1].size_listed);
    EXPECT_EQ(files[1].path, "");
    EXPECT_EQ(files[2].name, "last.dat");
    EXPECT_EQ(files[2].sha256, "");
    // The size "12" is text, not a number, so it is treated as not listed and gets the cap instead
    // of 12.
    EXPECT_EQ(files[2].size, unlisted_size_cap);
    EXPECT_EQ(files[2].path, "");

    // An object of entries is walked through its member values, in order.
    const json_value as_object = parsed(R"({"windows":{"files":{"k":{"name":"b"},"j":{"name":"a"}}}})");
    // The keys k and j play no part in the names. Document order gives b, then a; an order sorted
    // by key or by name would give a first.
    const std::vector<file_entry> object_files = listed_files(as_object);
    ASSERT_EQ(object_files.size(), 2u);
    EXPECT_EQ(object_files[0].name, "b");
    EXPECT_EQ(object_files[1].name, "a");

    // A missing list, a list of the wrong kind and a windows value that is an array each give an
    // empty result, not an error.
    for (const char* body : {R"({"windows":{}})", R"({"windows":{"files":"x"}})", R"({"windows":[1]})"}) {
        EXPECT_TRUE(listed_files(parsed(body)).empty()) << body;
    }
}

TEST(Manifest, NamesHoldingAZeroAndNamesOfAFileListedBeforeAreSkipped) {
    // Each later name is the same file on Windows as the first: the zero cuts it, Windows ignores
    // case (beyond ASCII too), and malformed bytes all become U+FFFD.
    const json_value manifest = parsed(R"({"windows":{"files":[
        {"name":"torvale3d.exe","sha256":"aa"},
        {"name":"torvale3d.exe\u0000.txt","sha256":"bb"},
        {"name":"torvale3d.exe","sha256":"cc"},
        {"name":"TorVale3D.EXE","sha256":"dd"},
        {"name":"\u00e9t\u00e9.bin","sha256":"ee"},
        {"name":"\u00c9T\u00c9.BIN","sha256":"ff"},
        {"name":"\u03c3.dat","sha256":"gg"},
        {"name":"\u03a3.dat","sha256":"hh"},
        {"name":"stra\u00dfe","sha256":"ii"},
        {"name":"STRASSE","sha256":"jj"}
    ]}})");
    std::vector<std::string> kept;
    // Pairing each name with its digest shows which of several equal names was kept: the digest aa
    // can come only from the first torvale3d.exe entry.
    for (const file_entry& file : listed_files(manifest)) kept.push_back(file.name + "=" + file.sha256);
    // The comparison does not expand the sharp s to SS, so the last two names count as different
    // files and both stay. That literal is split because a hex escape takes in every hex digit
    // after it, and the e would otherwise join \x9F.
    const std::vector<std::string> expected = {"torvale3d.exe=aa", "\xC3\xA9t\xC3\xA9.bin=ee",
                                               "\xCF\x83.dat=gg",
                                               "stra\xC3\x9F"
                                               "e=ii",
                                               "STRASSE=jj"};
    EXPECT_EQ(kept, expected);

    // The JSON reader refuses malformed UTF-8, but a manifest reaches the reader as bytes.
    json_value raw = parsed(R"({"windows":{"files":[{"name":"a","sha256":"1"},{"name":"b","sha256":"2"}]}})");
    // The path runs from the root to windows, to files, to the entry, to its first member, the
    // name. It depends on the member order in the text above. The bytes FF and FE differ, but
    // neither is valid UTF-8, so both names decode to the same one.
    raw.items[0].items[0].items[0].items[0].text = "x\xFF.bin";
    raw.items[0].items[0].items[1].items[0].text = "x\xFE.bin";
    const std::vector<file_entry> decoded_alike = listed_files(raw);
    ASSERT_EQ(decoded_alike.size(), 1u);
    EXPECT_EQ(decoded_alike[0].sha256, "1");
}

// A name the launcher's temporaries take: swept away as a leftover, or a download waiting where
// another file's patch waits.
TEST(Manifest, NamesOfTheLaunchersTemporariesAreSkipped) {
    // A name ending in .new is dropped in any case of letters, while one ending in .patch is
    // dropped only if the file it would patch is listed too. X.DAT comes after x.dat.PATCH, so
    // entries already passed are not enough to decide; alone.patch has no such partner and stays.
    const json_value manifest = parsed(R"({"windows":{"files":[
        {"name":"readme.new","sha256":"aa"},
        {"name":"Notes.NEW","sha256":"bb"},
        {"name":"x.dat.PATCH","sha256":"cc"},
        {"name":"X.DAT","sha256":"dd"},
        {"name":"alone.patch","sha256":"ee"},
        {"name":"new","sha256":"ff"}
    ]}})");
    std::vector<std::string> kept;
    for (const file_entry& file : listed_files(manifest)) kept.push_back(file.name);
    // The parentheses keep the commas inside the braces from being read as separators between the
    // macro's arguments.
    EXPECT_EQ(kept, (std::vector<std::string>{"X.DAT", "alone.patch", "new"}));
}

TEST(Manifest, SheetEntriesNeedThreeValuesAndDefaultOddKinds) {
    const json_value pictures = parsed(R"({"sheets":[
        [100, 20, "d1"],
        [120, 30, "d2", "ignored", 9],
        [150, 40],
        ["150", null, 5],
        [1.9, 2.9, "d5"]
    ]})");
    const std::vector<sheet_entry> sheets = listed_sheets(pictures);
    // Five entries go in and five come out: an entry that is too short is marked, not removed, so
    // the ones after it keep their positions.
    ASSERT_EQ(sheets.size(), 5u);
    EXPECT_TRUE(sheets[0].complete);
    EXPECT_EQ(sheets[0].offset, 100u);
    EXPECT_EQ(sheets[0].size, 20u);
    EXPECT_EQ(sheets[0].sha256, "d1");
    EXPECT_TRUE(sheets[1].complete);
    EXPECT_EQ(sheets[1].sha256, "d2");
    EXPECT_FALSE(sheets[2].complete);
    // Completeness counts values, not their kinds. This entry has three, so it is complete,
    // although the text "150", the null and the number 5 all fall back to zero or empty text.
    EXPECT_TRUE(sheets[3].complete);
    EXPECT_EQ(sheets[3].offset, 0u);
    EXPECT_EQ(sheets[3].size, 0u);
    EXPECT_EQ(sheets[3].sha256, "");
    EXPECT_EQ(sheets[4].offset, 1u);
    EXPECT_EQ(sheets[4].size, 2u);
    EXPECT_TRUE(listed_sheets(parsed(R"({"sheets":{}})")).empty());
    EXPECT_TRUE(listed_sheets(null_value).empty());
}

// A "chunks" member is used only whole; anything else leaves the file on the whole download.
TEST(Manifest, AChunkIndexIsTakenOnlyWhole) {
    const std::string digest(64, 'a');
    // The size comes from chunk_index_size so that the accepted example keeps to the index format.
    // The refused objects each spoil one member of it: the path, the size or the digest, which
    // needs all 64 hex digits of a SHA-256.
    const std::string good_size = std::to_string(chunk_index_size(3));
    const std::vector<std::pair<std::string, bool>> examples = {
        {"{\"path\":\"chunks/x\",\"size\":" + good_size + ",\"sha256\":\"" + digest + "\"}", true},
        {"{\"size\":" + good_size + ",\"sha256\":\"" + digest + "\"}", false},
        {"{\"path\":\"\",\"size\":" + good_size + ",\"sha256\":\"" + digest + "\"}", false},
        {"{\"path\":\"chunks/x\",\"size\":\"" + good_size + "\",\"sha256\":\"" + digest + "\"}", false},
        {"{\"path\":\"chunks/x\",\"size\":3,\"sha256\":\"" + digest + "\"}", false},
        {"{\"path\":\"chunks/x\",\"size\":1e12,\"sha256\":\"" + digest + "\"}", false},
        {"{\"path\":\"chunks/x\",\"size\":" + good_size + ",\"sha256\":\"abc\"}", false},
        {"\"chunks/x\"", false},
    };
    for (const auto& [chunks, taken] : examples) {
        const std::vector<file_entry> files = listed_files(parsed(
            "{\"windows\":{\"files\":[{\"name\":\"a.bin\",\"path\":\"a\",\"chunks\":" + chunks + "}]}}"));
        // A refused index costs the entry only its chunks. The file itself must still be listed,
        // and an empty chunks.path is what marks it as having no index.
        ASSERT_EQ(files.size(), 1u) << chunks;
        EXPECT_EQ(!files[0].chunks.path.empty(), taken) << chunks;
        if (taken) {
            EXPECT_EQ(files[0].chunks.path, "chunks/x");
            EXPECT_EQ(files[0].chunks.size, chunk_index_size(3));
            EXPECT_EQ(files[0].chunks.sha256, digest);
        }
    }
}

}  // namespace
