/*
 * Passes only web addresses to the shell.
 */
#include "launcher/window/outside_address.h"

#include <windows.h>

#include <shellapi.h>

#include <string>

void open_external(std::wstring_view address) {
    if (!is_web_address(address)) return;
    // A view need not be null-terminated, but ShellExecuteW requires it.
    const std::wstring text(address);
    ShellExecuteW(nullptr, L"open", text.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
