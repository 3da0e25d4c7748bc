// The installed copy is told from a download by its folder, however the folder was spelt.
#include "launcher/core/folders.h"

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

// Gives the 8.3 spelling of an existing path, or an empty text on failure. On success the returned
// length leaves out the terminating zero; when the buffer is too small it is the size needed,
// which is why a length not below the buffer's size counts as failure.
std::wstring short_form(const std::wstring& path) {
    std::wstring buffer(MAX_PATH * 4, L'\0');
    const DWORD length = GetShortPathNameW(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0 || length >= buffer.size()) return {};
    buffer.resize(length);
    return buffer;
}

TEST(SameFolder, AnySpellingOfOneFolderIsThatFolder) {
    const char* work = std::getenv("TORVALE_TEST_WORK");
    // A path cannot be built from a null pointer, so the test stops here when the variable is not
    // set.
    ASSERT_NE(work, nullptr);
    const std::filesystem::path base = std::filesystem::absolute(std::filesystem::path(work) / "same_folder");
    std::filesystem::remove_all(base);
    const std::filesystem::path folder = base / L"Torvale Long Folder Name" / L"Programs";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(base / L"Other Folder");
    const std::wstring installed = folder.wstring() + L"\\";

    std::wstring upper = installed;
    for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
    const std::wstring shortened = short_form(installed);
    ASSERT_FALSE(shortened.empty());
    // On a volume without short names the call gives the long path back, and the list below would
    // then hold no short spelling at all.
    ASSERT_NE(shortened, installed);

    // These differ in the last backslash, letter case, short names, dot steps and slash direction,
    // yet name one folder.
    const std::wstring same[] = {
        installed,
        folder.wstring(),
        upper,
        shortened,
        (base / L"Torvale Long Folder Name" / L"." / L"Programs" / L".." / L"Programs").wstring(),
        std::filesystem::path(installed).generic_wstring(),
    };
    for (const std::wstring& spelling : same)
        EXPECT_TRUE(same_folder(spelling, installed)) << spelling.size();

    // A sibling, the parent, and a child that was never created: its path ends in the same name,
    // Programs, so comparing last names would not do.
    const std::wstring other[] = {
        (base / L"Other Folder").wstring(),
        (base / L"Torvale Long Folder Name").wstring(),
        installed + L"Programs",
    };
    for (const std::wstring& spelling : other)
        EXPECT_FALSE(same_folder(spelling, installed)) << spelling.size();
}

}  // namespace
