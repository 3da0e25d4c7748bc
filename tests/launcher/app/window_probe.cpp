// Tells the end-to-end test what Windows itself knows, which X cannot always show: a window that
// runs no message loop never has its new title sent on to X.
//
//   window_probe area       prints the primary work area and the system DPI: "left top right bottom dpi"
//   window_probe launcher   prints the launcher window's rectangle and title: "left top right bottom title"
//                           (exit code 1 when there is no launcher window)

#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    if (argc == 2 && std::wcscmp(argv[1], L"area") == 0) {
        RECT area{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
        std::printf("%ld %ld %ld %ld %u\n", area.left, area.top, area.right, area.bottom, GetDpiForSystem());
        return 0;
    }
    if (argc == 2 && std::wcscmp(argv[1], L"launcher") == 0) {
        const HWND window = FindWindowW(L"TorvaleLauncher", nullptr);
        if (window == nullptr) return 1;
        RECT rect{};
        GetWindowRect(window, &rect);
        // Another process's title is read without sending the window a message, so a window
        // that is busy still answers.
        wchar_t title[256] = {};
        InternalGetWindowText(window, title, 256);
        std::printf("%ld %ld %ld %ld %ls\n", rect.left, rect.top, rect.right, rect.bottom, title);
        return 0;
    }
    return 2;
}
