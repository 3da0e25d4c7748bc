/*
 * Sleeps until the deadline or the next message, then empties the queue and works out the time
 * left again.
 */
#include "launcher/app/answering_wait.h"

#include <windows.h>

void wait_answering(std::uint32_t wait_ms) {
    const ULONGLONG end = GetTickCount64() + wait_ms;
    for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // PM_REMOVE has already taken the quit request, so it is posted again with its
                // exit code.
                PostQuitMessage(static_cast<int>(message.wParam));
                return;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}
