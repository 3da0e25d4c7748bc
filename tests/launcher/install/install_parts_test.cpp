// The installation's pieces called directly, under Wine: the shell link and the Uninstall entry.

#include "launcher/install/install_entry_win.h"
#include "launcher/install/install_paths.h"
#include "launcher/install/shortcut_win.h"
#include "launcher/win32/registry_key_win.h"
#include "scratch.h"

#include <windows.h>

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// What load_link read from a link. The icon index starts at -1, so an expected 0 shows that it
// really came from the link.
struct read_link {
    std::wstring target, folder, description, icon, arguments;
    int icon_index = -1;
    bool loaded = false;
};

// Reads a link through the shell's own COM object instead of parsing the file. COM must be
// initialised on the calling thread, which com_apartment does. If the object cannot be made or the
// file cannot be loaded, loaded stays false and the texts stay empty.
read_link load_link(const std::wstring& file) {
    read_link result;
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return result;
    IPersistFile* persist = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
        if (SUCCEEDED(persist->Load(file.c_str(), STGM_READ))) {
            wchar_t text[MAX_PATH * 2];
            // Cleared before each call, so that a getter which writes nothing gives an empty text
            // and not the field read before it.
            text[0] = 0;
            // The raw form is the path as stored, without expanding environment variables.
            link->GetPath(text, MAX_PATH * 2, nullptr, SLGP_RAWPATH);
            result.target = text;
            text[0] = 0;
            link->GetWorkingDirectory(text, MAX_PATH * 2);
            result.folder = text;
            text[0] = 0;
            link->GetDescription(text, MAX_PATH * 2);
            result.description = text;
            text[0] = 0;
            link->GetArguments(text, MAX_PATH * 2);
            result.arguments = text;
            text[0] = 0;
            link->GetIconLocation(text, MAX_PATH * 2, &result.icon_index);
            result.icon = text;
            result.loaded = true;
        }
        // QueryInterface added a reference of its own, so both pointers are released, also when
        // the load failed.
        persist->Release();
    }
    link->Release();
    return result;
}

// Opens a COM apartment around each test, on the thread that runs it. The alias below only gives
// the tests their suite name.
class com_apartment : public testing::Test {
protected:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    void TearDown() override { CoUninitialize(); }
};

using shortcut = com_apartment;

// The same link file is written twice with different targets, and the second read must show
// nothing of the first. Neither target is created by the test, so a link must also be possible to
// a program that is not there.
TEST_F(shortcut, points_at_the_target_in_its_folder_and_is_rewritten_in_place) {
    const std::wstring folder = scratch::folder_text(scratch::folder("parts"));
    const std::wstring first = folder + L"old place\\Torvale.exe";
    const std::wstring second = folder + L"new place\\Torvale.exe";
    const std::wstring link = folder + L"Torvale.lnk";

    make_shortcut(link, first);
    read_link made = load_link(link);
    ASSERT_TRUE(made.loaded);
    EXPECT_EQ(made.target, first);

    make_shortcut(link, second);
    made = load_link(link);
    ASSERT_TRUE(made.loaded);
    EXPECT_EQ(made.target, second);
    // The working folder is the target up to and including its last backslash.
    EXPECT_EQ(made.folder, folder + L"new place\\");
    EXPECT_EQ(made.description, L"Torvale");
    EXPECT_EQ(made.icon, second);
    EXPECT_EQ(made.icon_index, 0);
    EXPECT_EQ(made.arguments, L"");
}

// The parent folder is missing and must not be created for the link's sake. The call gives no
// result to check, so the absent file is the evidence.
TEST_F(shortcut, a_link_that_cannot_be_written_is_silently_skipped) {
    const std::wstring folder = scratch::folder_text(scratch::folder("parts"));
    const std::wstring link = folder + L"no such folder\\Torvale.lnk";
    make_shortcut(link, folder + L"Torvale.exe");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(link)));
}

// A registry value as stored, byte for byte; type and data count only when found is true.
struct stored_value {
    DWORD type = 0;
    std::vector<BYTE> data;
    bool found = false;
};

// Asks for the size first, then reads into a buffer of that size. A missing value, or a failed
// second read, leaves found false.
stored_value query(HKEY key, const wchar_t* name) {
    stored_value value;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &value.type, nullptr, &size) != ERROR_SUCCESS) return value;
    value.data.resize(size);
    value.found =
        RegQueryValueExW(key, name, nullptr, &value.type, value.data.data(), &size) == ERROR_SUCCESS;
    return value;
}

// The bytes a REG_SZ must hold: UTF-16 with the terminating zero.
std::vector<BYTE> text_bytes(const std::wstring& text) {
    const auto* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    // The added 1 takes in the zero that c_str guarantees: with two-byte characters, "Torvale" is
    // 7 characters and gives 16 bytes.
    return std::vector<BYTE>(bytes, bytes + (text.size() + 1) * sizeof(wchar_t));
}

// Copies the number in the machine's byte order, as a REG_DWORD is compared here: 1 becomes 01 00
// 00 00 on Windows.
std::vector<BYTE> number_bytes(DWORD number) {
    std::vector<BYTE> bytes(sizeof number);
    std::memcpy(bytes.data(), &number, sizeof number);
    return bytes;
}

// Counts the values directly in the key, not those of its subkeys; 0 also when the query fails.
DWORD value_count(HKEY key) {
    DWORD count = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                     nullptr, nullptr);
    return count;
}

// Points this process's HKEY_CURRENT_USER at a private key for the test's span, so that the
// entry written here is never seen by another test sharing the prefix (nor one of theirs here).
class private_user_registry : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time in separate keys.
        path_ = L"Software\\Torvale tests\\install_parts_test " + std::to_wstring(GetCurrentProcessId());
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  private_.put(), nullptr),
                  ERROR_SUCCESS);
        // From here on, code in this process that opens HKEY_CURRENT_USER lands in the private
        // key, so the functions under test need no special path.
        ASSERT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, private_.get()), ERROR_SUCCESS);
    }
    void TearDown() override {
        // The real key must be back before the deletions, because path_ is relative to it; under
        // the override they would look for the path inside the private key.
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Torvale tests");  // only once it is empty
    }

private:
    std::wstring path_;
    registry_key private_;
};

using uninstall_entry = private_user_registry;

// Compares type and raw bytes, so a text stored without its terminating zero or a number stored as
// text would fail.
TEST_F(uninstall_entry, holds_exactly_the_nine_values_and_goes_whole) {
    // The blank in the user's name shows why UninstallString has to quote the program's path.
    const std::wstring install_folder = L"C:\\Users\\Ann Lee\\AppData\\Local\\Programs\\Torvale\\";
    write_uninstall_entry(install_folder);

    registry_key key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, uninstall_key, 0, KEY_READ, key.put()), ERROR_SUCCESS);
    struct expected_value {
        const wchar_t* name;
        DWORD type;
        std::vector<BYTE> data;
    };
    const expected_value expected[] = {
        {L"DisplayName", REG_SZ, text_bytes(L"Torvale")},
        {L"Publisher", REG_SZ, text_bytes(L"Torvale")},
        {L"DisplayIcon", REG_SZ, text_bytes(install_folder + L"Torvale.exe")},
        {L"DisplayVersion", REG_SZ, text_bytes(L"1.0.0-alpha.1+1692")},
        {L"InstallLocation", REG_SZ, text_bytes(install_folder)},
        {L"UninstallString", REG_SZ, text_bytes(L"\"" + install_folder + L"Torvale.exe\" --uninstall")},
        {L"URLInfoAbout", REG_SZ, text_bytes(L"https://www.torvale.net/")},
        {L"NoModify", REG_DWORD, number_bytes(1)},
        {L"NoRepair", REG_DWORD, number_bytes(1)},
    };
    // Together with the nine lookups below, the count proves that nothing else was written.
    EXPECT_EQ(value_count(key.get()), 9u);
    for (const expected_value& want : expected) {
        const stored_value got = query(key.get(), want.name);
        ASSERT_TRUE(got.found) << want.name;
        EXPECT_EQ(got.type, want.type) << want.name;
        EXPECT_EQ(got.data, want.data) << want.name;
    }

    delete_uninstall_entry();
    registry_key gone;
    // The entry is opened anew by name, since the handle in key was opened before the deletion and
    // says nothing about it.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, uninstall_key, 0, KEY_READ, gone.put()), ERROR_FILE_NOT_FOUND);
}

}  // namespace
