#include "support/tool_args.h"

#include "common/text.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

namespace {

struct local_memory {
    HLOCAL memory;
    ~local_memory() { LocalFree(memory); }
};

}  // namespace

std::vector<std::string> tool_arguments(int, char**) {
    SetConsoleOutputCP(CP_UTF8);
    // The same bytes on every platform: UTF-8 lines ending in a bare line feed.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    std::vector<std::string> args;
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words) return args;
    const local_memory owner{words};
    for (int i = 1; i < count; ++i) args.push_back(wide_to_utf8(to_u16string(words[i])));
    return args;
}
