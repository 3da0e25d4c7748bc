// Stands in for a game the player still has open: runs from its own file until a file named
// "let-go" appears beside it (or a minute has passed, so that a failed test leaves nothing behind).

#include <windows.h>

#include <string>

int main() {
    wchar_t own[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH * 4);
    std::wstring signal(own, length);
    signal.erase(signal.rfind(L'\\') + 1);
    signal += L"let-go";
    for (int waited = 0; waited < 60'000; waited += 50) {
        if (GetFileAttributesW(signal.c_str()) != INVALID_FILE_ATTRIBUTES) return 0;
        Sleep(50);
    }
    return 1;
}
