// The pictures pack: the digest file that spares the check, and the rebuild from the published
// head, the sheets on disk and ranged requests, with the whole pack as the fallback.

#include "common/log.h"
#include "launcher/updater/manifest.h"
#include "launcher/updater/sync.h"
#include "progress_reports.h"
#include "scratch.h"
#include "test_release.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> sheets_of(unsigned first_seed, std::size_t count, std::size_t size = 1000) {
    std::vector<std::string> sheets;
    for (std::size_t i = 0; i < count; ++i)
        sheets.push_back(test_pack::sheet_bytes(size + 37 * i, first_seed + unsigned(i)));
    return sheets;
}

std::string range(std::uint64_t first, std::uint64_t last) {
    return "bytes=" + std::to_string(first) + "-" + std::to_string(last);
}

// One pictures case: a published pack on the site, a game folder, and one sync of it.
struct pictures_case {
    test_release::release site;
    std::filesystem::path folder;
    std::string pictures_json;
    std::vector<progress_report> reports;
    std::string debug;
    bool result = false;

    pictures_case(const std::string& name, const test_pack::pack& published)
        : site("pack/" + name + "/"), folder(scratch::folder("pack_" + name)),
          pictures_json(published.pictures_json("pictures.tpak")) {
        site.put("releases/pictures.tpak", published.bytes);
    }

    void sync(std::string_view behaviours = {}) {
        json_value manifest;
        const std::string body = "{\"windows\":{\"pictures\":" + pictures_json + "}}";
        ASSERT_TRUE(parse_manifest(body, manifest)) << body;
        run(manifest, behaviours);
    }

    // One run of the sync on `manifest`, keeping its reports and the log's lines about the pack.
    void run(const json_value& manifest, std::string_view behaviours = {}) {
        reports.clear();
        debug.clear();
        // Without their time: which way the pack was brought up.
        set_log_sink([this](std::string_view line) {
            const std::string_view text = line.substr(line.find(' ') + 1);
            if (text.starts_with("pictures: ")) debug.append(text).append("\n");
        });
        result = sync_game_files(site.site_base_url(behaviours), manifest, folder, record_into(reports),
                                 single_attempt())
                     .end == sync_end::current;
        set_log_sink({});
    }

    std::vector<std::string> ranges() const {
        std::vector<std::string> found;
        for (const auto& request : site.requests()) found.push_back(request.range);
        return found;
    }
    bool looked() const {
        for (const progress_report& r : reports) {
            if (r.doing == "Looking at your pictures") return true;
        }
        return false;
    }
    std::string pack() const { return scratch::read(folder / "pictures.tpak"); }
    std::string digest_file() const { return scratch::read(folder / "pictures.sha256"); }
};

TEST(Pictures, FreshInstallIsTheHeadAndOneRunOfAllSheets) {
    const test_pack::pack published = test_pack::make(sheets_of(1, 5));
    pictures_case c("fresh", published);
    // A digest file that names the wanted pack does not help when the pack itself is missing.
    scratch::write(c.folder / "pictures.sha256", published.sha256);
    c.sync();

    EXPECT_TRUE(c.result);
    EXPECT_EQ(c.pack(), published.bytes);
    EXPECT_EQ(c.digest_file(), published.sha256);
    EXPECT_FALSE(scratch::exists(c.folder / "pictures.tpak.new"));
    EXPECT_EQ(c.ranges(), (std::vector<std::string>{range(0, published.head - 1),
                                                    range(published.head, published.bytes.size() - 1)}));
    EXPECT_EQ(c.site.bytes_sent(), published.bytes.size());
    EXPECT_EQ(c.debug, "pictures: rebuilt sheet by sheet, 5 of 5 sheets fetched, the rest kept\n");
    ASSERT_TRUE(c.looked());
    EXPECT_EQ(c.reports.back().total, published.bytes.size());
}

TEST(Pictures, OneChangedSheetIsTheHeadAndThatSheet) {
    std::vector<std::string> sheets = sheets_of(10, 6);
    const test_pack::pack old = test_pack::make(sheets);
    sheets[3] = test_pack::sheet_bytes(1500, 99);
    const test_pack::pack published = test_pack::make(sheets);
    pictures_case c("changed", published);
    scratch::write(c.folder / "pictures.tpak", old.bytes);
    c.sync();

    EXPECT_TRUE(c.result);
    EXPECT_EQ(c.pack(), published.bytes);
    EXPECT_EQ(c.digest_file(), published.sha256);
    const auto& changed = published.sheets[3];
    EXPECT_EQ(c.ranges(),
              (std::vector<std::string>{range(0, published.head - 1),
                                        range(changed.offset, changed.offset + changed.size - 1)}));
    EXPECT_EQ(c.site.bytes_sent(), published.head + changed.size);
    EXPECT_EQ(c.debug, "pictures: rebuilt sheet by sheet, 1 of 6 sheets fetched, the rest kept\n");
    EXPECT_EQ(c.reports.back().total, published.head + changed.size);
}

TEST(Pictures, MovedAndDuplicatedSheetsAreCopiedNotFetched) {
    const std::vector<std::string> sheets = sheets_of(20, 4);
    // Reordered, one sheet twice, and one sheet larger than the copy buffer split unevenly.
    const std::string big = test_pack::sheet_bytes((std::size_t{5} << 19) + 3, 77);  // 2.5 MiB + 3
    const test_pack::pack old_with_big = test_pack::make({sheets[0], sheets[1], big, sheets[2], sheets[3]});
    const test_pack::pack published =
        test_pack::make({sheets[3], big, sheets[0], sheets[2], sheets[0], sheets[1]});
    pictures_case c("moved", published);
    scratch::write(c.folder / "pictures.tpak", old_with_big.bytes);
    c.sync();

    EXPECT_TRUE(c.result);
    EXPECT_EQ(c.pack(), published.bytes);
    EXPECT_EQ(c.ranges(), std::vector<std::string>{range(0, published.head - 1)});
    EXPECT_EQ(c.debug, "pictures: rebuilt sheet by sheet, 0 of 6 sheets fetched, the rest kept\n");
}

TEST(Pictures, AServerThatIgnoresRangesGetsOneWholeDownload) {
    const test_pack::pack published = test_pack::make(sheets_of(30, 3));
    pictures_case c("norange", published);
    c.sync("~norange/");

    EXPECT_TRUE(c.result);
    EXPECT_EQ(c.pack(), published.bytes);
    EXPECT_EQ(c.digest_file(), published.sha256);
    const auto requests = c.site.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].range, range(0, published.head - 1));  // answered 200: refused, nothing written
    EXPECT_EQ(requests[0].status, 200);
    EXPECT_EQ(requests[1].range, "");
    EXPECT_EQ(c.debug, "pictures: not rebuilt sheet by sheet (HTTP 200); fetching the whole file\n"
                       "pictures: fetched as one whole file\n");
}

TEST(Pictures, IncompleteOrHeadlessPublicationsAreFetchedWhole) {
    const test_pack::pack published = test_pack::make(sheets_of(40, 3));
    struct example {
        const char* name;
        std::string pictures_json;
        std::vector<std::string> ranges;
        std::uint64_t total;
        const char* why;  // the rebuild was given up
    };
    std::string short_entry = published.pictures_json("pictures.tpak");
    const std::string last = "[" + std::to_string(published.sheets[2].offset) + "," +
                             std::to_string(published.sheets[2].size) + ",\"" + published.sheets[2].sha256 +
                             "\"]";
    short_entry.replace(short_entry.find(last), last.size(),
                        "[" + std::to_string(published.sheets[2].offset) + "," +
                            std::to_string(published.sheets[2].size) + "]");
    std::string headless = published.pictures_json("pictures.tpak");
    headless.replace(headless.find("\"head\":"),
                     std::string("\"head\":").size() + std::to_string(published.head).size(), "\"head\":0");
    const example examples[] = {
        // The two-value entry is left out of the count; the rebuild fetches the head and gives up.
        {"short",
         short_entry,
         {range(0, published.head - 1), range(published.head, published.sheets[2].offset - 1), ""},
         published.head + published.sheets[0].size + published.sheets[1].size,
         "a sheet's entry is incomplete"},
        {"headless",
         headless,
         {""},
         published.sheets[0].size + published.sheets[1].size + published.sheets[2].size,
         "the pack's head is not listed"},
    };
    for (const example& e : examples) {
        pictures_case c(e.name, published);
        c.pictures_json = e.pictures_json;
        c.sync();
        EXPECT_TRUE(c.result) << e.name;
        EXPECT_EQ(c.pack(), published.bytes) << e.name;
        EXPECT_EQ(c.ranges(), e.ranges) << e.name;
        EXPECT_EQ(c.debug, std::string("pictures: not rebuilt sheet by sheet (") + e.why +
                               "); fetching the whole file\npictures: fetched as one whole file\n")
            << e.name;
        ASSERT_FALSE(c.reports.empty());
        EXPECT_EQ(c.reports.back().total, e.total) << e.name;
    }
}

TEST(Pictures, TheDigestFileSparesTheCheck) {
    const test_pack::pack published = test_pack::make(sheets_of(50, 2));
    pictures_case c("digest", published);

    // Pack present, no digest file: digested once, remembered, nothing fetched.
    scratch::write(c.folder / "pictures.tpak", published.bytes);
    c.sync();
    EXPECT_TRUE(c.result);
    EXPECT_EQ(c.digest_file(), published.sha256);
    EXPECT_TRUE(c.site.requests().empty());
    EXPECT_FALSE(c.looked());

    // With the digest file naming the wanted pack the pack is not even read: changed bytes stay.
    scratch::write(c.folder / "pictures.tpak", "tampered");
    c.sync();
    EXPECT_TRUE(c.result);
    EXPECT_EQ(c.pack(), "tampered");
    EXPECT_TRUE(c.site.requests().empty());
    EXPECT_FALSE(c.looked());

    // A short digest file counts as missing: the pack is digested, found stale and rebuilt.
    scratch::write(c.folder / "pictures.sha256", published.sha256.substr(0, 63));
    c.sync();
    EXPECT_TRUE(c.result);
    EXPECT_TRUE(c.looked());
    EXPECT_EQ(c.pack(), published.bytes);
    EXPECT_EQ(c.digest_file(), published.sha256);

    // No "pictures" object or an empty digest: neither file is looked at or touched.
    for (const char* unmanaged : {"{}", "{\"sha256\":\"\",\"path\":\"pictures.tpak\",\"head\":20}"}) {
        scratch::write(c.folder / "pictures.tpak", "old");
        std::filesystem::remove(c.folder / "pictures.sha256");
        c.pictures_json = unmanaged;
        const std::size_t before = c.site.requests().size();
        c.sync();
        EXPECT_TRUE(c.result);
        EXPECT_EQ(c.pack(), "old");
        EXPECT_FALSE(scratch::exists(c.folder / "pictures.sha256"));
        EXPECT_EQ(c.site.requests().size(), before);
        EXPECT_EQ(c.reports.size(), 2u);
    }
}

TEST(Pictures, TheDigestFileIsWrittenOnlyAfterTheNewPackIsInPlace) {
    const test_pack::pack published = test_pack::make(sheets_of(60, 2));
    pictures_case c("blocked", published);
    std::filesystem::create_directories(c.folder / "pictures.tpak" / "inside");  // nothing can replace it
    c.sync();

    EXPECT_FALSE(c.result);
    EXPECT_NE(c.digest_file(), published.sha256);
    EXPECT_EQ(scratch::read(c.folder / "pictures.tpak.new"), published.bytes);
    EXPECT_EQ(c.reports.back().doing, "Some files could not be fetched");
}

TEST(Pictures, AFailedFallbackLeavesTheOldPackAlone) {
    const test_pack::pack old = test_pack::make(sheets_of(70, 2));
    pictures_case c("broken", test_pack::make(sheets_of(80, 2)));
    c.site.put("releases/pictures.tpak", "the server lost the pack");
    scratch::write(c.folder / "pictures.tpak", old.bytes);
    c.sync();

    EXPECT_FALSE(c.result);
    EXPECT_EQ(c.pack(), old.bytes);
    EXPECT_FALSE(scratch::exists(c.folder / "pictures.tpak.new"));
    EXPECT_EQ(c.digest_file(), old.sha256);  // remembered by the check, never claimed for the new pack
}

// A file listed under the pack's own name would wait under the same ".new" as the new pack: the
// pictures step makes that file, and the listed one is never fetched.
TEST(Pictures, AListedFileOfThePacksNameIsLeftToThePicturesStep) {
    const std::string a = test_pack::sheet_bytes(1000, 91), b = test_pack::sheet_bytes(1000, 92),
                      c_sheet = test_pack::sheet_bytes(1000, 93);
    const test_pack::pack old = test_pack::make({a, b}), listed = test_pack::make({b, c_sheet}),
                          published = test_pack::make({c_sheet, b});
    pictures_case c("listed", published);
    scratch::write(c.folder / "pictures.tpak", old.bytes);
    const json_value manifest = [&] {
        json_value parsed;
        const std::string body = "{\"windows\":{\"files\":[" +
                                 c.site.publish("Pictures.TPAK", listed.bytes, "listed.tpak") +
                                 "],\"pictures\":" + c.pictures_json + "}}";
        EXPECT_TRUE(parse_manifest(body, parsed));
        return parsed;
    }();
    c.run(manifest);

    EXPECT_TRUE(c.result);
    EXPECT_EQ(c.pack(), published.bytes);
    EXPECT_EQ(c.digest_file(), published.sha256);
    EXPECT_TRUE(c.site.requests("releases/listed.tpak").empty());
    EXPECT_EQ(c.debug, "pictures: rebuilt sheet by sheet, 1 of 2 sheets fetched, the rest kept\n");
    EXPECT_FALSE(scratch::exists(c.folder / "pictures.tpak.new"));
}

}  // namespace
