/*
 * Starts a program in its own folder and reports only whether it was created, without waiting for
 * it.
 */
#include "launcher/process.h"

#include "launcher/command_line.h"

#include <windows.h>

bool start_process(const std::wstring& program, const std::wstring& arguments)
{
    // Not const, because CreateProcessW may write into the command line it is given.
    std::wstring command_line = process_command_line(program, arguments);
    const std::wstring folder = folder_of(program);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    const BOOL created = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                                        0, nullptr, folder.empty() ? nullptr : folder.c_str(),
                                        &startup, &started);
    if (!created)
        return false;
    // Closing the handles does not end the new process; keeping them would leak both.
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return true;
}
