// Stands in for a new launcher in the swap test: records how it was started, in the folder it was
// started in, and ends.

#include <windows.h>

#include <cstdio>

int main() {
    std::FILE* out = _wfopen(L"started.txt", L"wb");
    if (out == nullptr) return 1;
    const wchar_t* line = GetCommandLineW();
    std::fwrite(line, sizeof(wchar_t), wcslen(line), out);
    std::fclose(out);
    return 0;
}
