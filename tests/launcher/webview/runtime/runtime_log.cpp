#include "runtime_log.h"

#include "utf8_text_win.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <memory>

namespace {

struct file_closer {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

}  // namespace

std::wstring environment_text(const wchar_t* name) {
    wchar_t buffer[2048];
    const DWORD length = GetEnvironmentVariableW(name, buffer, 2048);
    if (length == 0 || length >= 2048) return {};
    return std::wstring(buffer, length);
}

std::wstring number_text(long long value) {
    return std::to_wstring(value);
}

// Opened and closed per line, so the record is complete whenever the launcher ends. The path is
// read each time: objects released while the DLL unloads still log, after its statics are gone.
void log_event(std::initializer_list<std::wstring_view> fields) {
    const std::wstring path = environment_text(L"TORVALE_TEST_RUNTIME_LOG");
    if (path.empty()) return;
    std::string line;
    for (const std::wstring_view field : fields) {
        if (!line.empty()) line += '\t';
        line += utf8_text(field);
    }
    line += '\n';
    const std::unique_ptr<std::FILE, file_closer> file(_wfopen(path.c_str(), L"ab"));
    if (file) std::fwrite(line.data(), 1, line.size(), file.get());
}

bool fails_at(const wchar_t* point) {
    if (environment_text(L"TORVALE_TEST_RUNTIME_FAIL") != point) return false;
    static long failed = 0;
    const std::wstring times = environment_text(L"TORVALE_TEST_RUNTIME_FAIL_TIMES");
    if (!times.empty() && failed >= std::wcstol(times.c_str(), nullptr, 10)) return false;
    ++failed;
    return true;
}
