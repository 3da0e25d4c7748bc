/*
 * Creates a process and lets go of it at once.
 */
#include "launcher/core/process.h"

#include "launcher/core/command_line.h"
#include "launcher/win32/handle_win.h"

#include <windows.h>

bool start_process(const std::wstring& program, const std::wstring& arguments) {
    // CreateProcessW may write into the command line, so it needs a modifiable string of its own.
    std::wstring command_line = process_command_line(program, arguments);
    // An empty folder is passed as null, which makes the new process inherit the launcher's
    // current folder.
    const std::wstring folder = folder_of(program);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    const BOOL created =
        CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       folder.empty() ? nullptr : folder.c_str(), &startup, &started);
    // Nothing waits for the started program: both handles go at once.
    const handle_owner thread(started.hThread);
    const handle_owner process(started.hProcess);
    return created != FALSE;
}
