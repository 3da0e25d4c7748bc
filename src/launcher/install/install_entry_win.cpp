/*
 * Writes and deletes the registry key that lists the game among the current user's installed
 * programs. Being under HKEY_CURRENT_USER, it needs no administrator rights. Each value is set on
 * its own and its result ignored, so one that fails does not hold back the rest.
 */
#include "launcher/install/install_entry_win.h"

#include "launcher/core/version.h"
#include "launcher/install/install_paths.h"
#include "launcher/win32/registry_key_win.h"

#include <windows.h>

namespace {

// RegSetValueExW counts bytes, not characters: "Torvale" is stored as (7 + 1) * 2 = 16 bytes.
void set_text(HKEY key, const wchar_t* name, const std::wstring& text) {
    // The terminating zero is part of the stored data.
    const auto size = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), size);
}

void set_number(HKEY key, const wchar_t* name, DWORD number) {
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
}

// Each char becomes one wchar_t, which is right for ASCII only; the version string is plain ASCII.
std::wstring widened(const char* ascii) {
    return std::wstring(ascii, ascii + std::char_traits<char>::length(ascii));
}

}  // namespace

void write_uninstall_entry(const std::wstring& install_folder) {
    registry_key key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, uninstall_key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                        nullptr, key.put(), nullptr) != ERROR_SUCCESS)
        return;
    const std::wstring launcher = installed_launcher(install_folder);
    set_text(key.get(), L"DisplayName", L"Torvale");
    set_text(key.get(), L"Publisher", L"Torvale");
    set_text(key.get(), L"DisplayIcon", launcher);
    set_text(key.get(), L"DisplayVersion", widened(launcher_version));
    set_text(key.get(), L"InstallLocation", install_folder);
    set_text(key.get(), L"UninstallString", uninstall_command(install_folder));
    set_text(key.get(), L"URLInfoAbout", site_root_address);
    set_number(key.get(), L"NoModify", 1);
    set_number(key.get(), L"NoRepair", 1);
}

void delete_uninstall_entry() {
    // RegDeleteTreeW takes the values and subkeys along with the key.
    RegDeleteTreeW(HKEY_CURRENT_USER, uninstall_key);
}
