/*
 * Joins the program and its arguments into one command line, runs it with both output streams on
 * one inheritable file handle, waits without a time limit and reads the file back. If the file or
 * the process cannot be created, the exit code stays -1 and the output holds the Windows error
 * instead.
 */
#include "run_tool.h"

#include "launcher/win32/handle_win.h"

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

// One argument quoted the way the C runtime splits a command line back into arguments.
std::wstring quoted(const std::wstring& arg) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are held back until the next character is known, as they escape only before
        // a quote: a\"b becomes a\\\"b (1 * 2 + 1 = 3), while the one in C:\x stays single.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    // The closing quote follows, so trailing backslashes are doubled; a single one would escape
    // that quote and join the next argument to this one.
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

}  // namespace

tool_result run_tool(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::filesystem::path& output_file) {
    tool_result result;
    std::wstring command = quoted(program.wstring());
    for (const std::string& arg : args) {
        // Going through a u8string makes the path read the bytes as UTF-8, not in the system code
        // page.
        const std::u8string text(arg.begin(), arg.end());
        command += L" " + quoted(std::filesystem::path(text).wstring());
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Still open when the file is read at the end, so it has to share reading.
    const handle_owner out{CreateFileW(output_file.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                       &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (!out) {
        result.output = "run_tool: cannot create the output file, error " + std::to_string(GetLastError());
        return result;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out.get();
    startup.hStdError = out.get();
    PROCESS_INFORMATION process{};
    // Under Wine on a loaded machine a start now and then fails for no reason of the tool's; a
    // second try tells that apart from a tool that cannot start.
    bool started = false;
    DWORD start_error = 0;
    for (int attempt = 0; attempt < 2 && !started; ++attempt) {
        if (attempt > 0) Sleep(500);
        started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                 &startup, &process) != FALSE;
        // Taken at once, before the Sleep of a second try or another call can replace it.
        if (!started) start_error = GetLastError();
    }
    if (!started) {
        result.output = "run_tool: cannot start the tool, error " + std::to_string(start_error);
        return result;
    }
    const handle_owner thread{process.hThread};
    const handle_owner running{process.hProcess};
    DWORD code = 0;
    if (WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 &&
        GetExitCodeProcess(process.hProcess, &code))
        result.exit_code = static_cast<int>(code);
    std::ifstream in(output_file, std::ios::binary);
    result.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return result;
}
