// Stands in for a started program: writes the command line it was given and the folder it was
// started in to "started.txt" beside itself (UTF-8, one per line), then ends.

#include "utf8_text_win.h"

#include <windows.h>

#include <cstdio>
#include <string>

int wmain() {
    wchar_t own[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH * 4);
    std::wstring report(own, length);
    report.erase(report.rfind(L'\\') + 1);
    report += L"started.txt";

    wchar_t folder[MAX_PATH * 4];
    GetCurrentDirectoryW(MAX_PATH * 4, folder);

    const std::string text = utf8_text(GetCommandLineW()) + "\n" + utf8_text(folder) + "\n";
    // Written under another name and renamed, so a reader never sees half of it.
    const std::wstring partial = report + L".part";
    FILE* file = _wfopen(partial.c_str(), L"wb");
    if (file == nullptr) return 1;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    return MoveFileExW(partial.c_str(), report.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
