/*
 * Asks in a modal box that holds the caller until it is answered; any result but Yes, a failed box
 * included, opens nothing.
 */
#include "launcher/app/web_view_offer.h"

#include "launcher/window/outside_address.h"
#include "launcher/window/window.h"

void offer_web_view_runtime() {
    const int answer = MessageBoxW(
        main_window,
        L"The launcher needs Microsoft Edge WebView2, which comes with Windows 11 and recent Windows "
        L"10. Open its download page? (The game is updated and started all the same.)",
        L"Torvale", MB_YESNO | MB_ICONINFORMATION);
    if (answer == IDYES) open_external(web_view_runtime_address);
}
