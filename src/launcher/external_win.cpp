/*
 * Hands web addresses to the player's default browser and, after a yes in a message box, the
 * WebView2 download page by the same way.
 */
#include "launcher/external.h"

#include "launcher/window.h"

#include <shellapi.h>

#include <string>

void open_external(std::wstring_view address)
{
    // ShellExecuteW would open files and programs too, so anything but a web address stops here.
    if (!is_web_address(address))
        return;
    const std::wstring text(address);
    ShellExecuteW(nullptr, L"open", text.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void offer_web_view_runtime()
{
    const int answer = MessageBoxW(
        main_window,
        L"The launcher needs Microsoft Edge WebView2, which comes with Windows 11 and recent Windows "
        L"10. Open its download page? (The game is updated and started all the same.)",
        L"Torvale", MB_YESNO | MB_ICONINFORMATION);
    if (answer == IDYES)
        open_external(web_view_runtime_address);
}
