// The page's files built into the launcher are exactly the files of the page's source folder.

#include "launcher/webview/page_files.h"

#include "scratch.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<unsigned char> read_bytes(const fs::path& path) {
    const std::string bytes = scratch::read(path);
    return {bytes.begin(), bytes.end()};
}

// Relative path with backslashes (as the launcher writes it) -> bytes, for every source file.
std::map<std::wstring, std::vector<unsigned char>> source_files() {
    std::map<std::wstring, std::vector<unsigned char>> files;
    const fs::path root = TORVALE_PAGE_SOURCE;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::wstring relative = fs::relative(entry.path(), root).generic_wstring();
        std::replace(relative.begin(), relative.end(), L'/', L'\\');
        files[relative] = read_bytes(entry.path());
    }
    return files;
}

TEST(PageFileTable, HoldsEverySourceFileOnceWithItsExactBytes) {
    const auto sources = source_files();
    ASSERT_FALSE(sources.empty());
    std::map<std::wstring, int> seen;
    for (const page_file& file : page_file_table) {
        const std::wstring path(file.path);
        SCOPED_TRACE(std::string(path.begin(), path.end()));
        ++seen[path];
        const auto source = sources.find(path);
        ASSERT_NE(source, sources.end()) << "no such source file (paths use backslashes)";
        EXPECT_TRUE(
            std::equal(file.bytes.begin(), file.bytes.end(), source->second.begin(), source->second.end()));
    }
    EXPECT_EQ(seen.size(), sources.size());
    for (const auto& [path, count] : seen) EXPECT_EQ(count, 1);
}

// The document comes first, and the files it needs are all there under the names it uses.
TEST(PageFileTable, StartsWithTheDocumentAndCarriesItsAssets) {
    ASSERT_GE(page_file_table.size(), 11u);
    EXPECT_EQ(page_file_table[0].path, L"index.html");
    for (const std::wstring_view needed :
         {L"launcher.css", L"launcher.js", L"buttons.css", L"buttons.js", L"fonts\\marcellus.woff",
          L"fonts\\plex.woff2", L"sprites\\ui\\hand_point.png", L"borders\\ivy.png", L"borders\\ivy_gold.png",
          L"brand\\torvale-lockup-horizontal-white.png"}) {
        EXPECT_TRUE(std::any_of(page_file_table.begin(), page_file_table.end(), [&](const page_file& file) {
            return file.path == needed;
        })) << std::string(needed.begin(), needed.end());
    }
}

}  // namespace
