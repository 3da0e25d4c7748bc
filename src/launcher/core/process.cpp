/*
 * Quotes the program's path so that blanks do not split it.
 */
#include "launcher/core/process.h"

std::wstring process_command_line(const std::wstring& program, const std::wstring& arguments) {
    return L"\"" + program + L"\" " + arguments;
}
