/*
 * Cuts the program's name off a command line, searches the rest for options and flags, and picks
 * the launcher's mode from them. Results are copies, so they outlive the views passed in.
 */
#include "launcher/core/command_line.h"

#include "common/text.h"

#include <algorithm>

std::wstring argument_tail(std::wstring_view command_line) {
    std::size_t at = 0;
    if (!command_line.empty()) {
        const wchar_t end_of_name = command_line.front() == L'"' ? L'"' : L' ';
        // Starting at 1 steps over an opening quote, which would otherwise count as the closing
        // one.
        at = 1;
        while (at < command_line.size() && command_line[at] != end_of_name) ++at;
        if (at < command_line.size() && command_line[at] == L'"') ++at;
    }
    while (at < command_line.size() && command_line[at] == L' ') ++at;
    return std::wstring(command_line.substr(at));
}

std::wstring option_value(std::wstring_view tail, std::wstring_view name) {
    const std::size_t found = tail.find(name);
    if (found == std::wstring_view::npos) return {};
    const std::wstring_view rest = tail.substr(found + name.size());
    // Without a later blank, find gives npos and substr takes everything to the end.
    return std::wstring(rest.substr(0, rest.find(L' ')));
}

std::vector<std::wstring> option_values(std::wstring_view tail, std::wstring_view name) {
    std::vector<std::wstring> values;
    // The tail is cut at each match, so option_value's own search finds exactly that one.
    for (std::size_t found = tail.find(name); found != std::wstring_view::npos;
         found = tail.find(name, found + 1))
        if (std::wstring value = option_value(tail.substr(found), name); !value.empty())
            values.push_back(std::move(value));
    return values;
}

bool has_flag(std::wstring_view tail, std::wstring_view flag) {
    return tail.find(flag) != std::wstring_view::npos;
}

std::wstring folder_of(std::wstring_view path) {
    const std::size_t last = path.rfind(L'\\');
    if (last == std::wstring_view::npos) return {};
    // The kept backslash lets a file name be appended directly.
    return std::wstring(path.substr(0, last + 1));
}

std::string site_address(std::wstring_view value) {
    std::string address = wide_to_utf8(to_u16string(value));
    // An empty value becomes "/"; testing for it first keeps back() off an empty string.
    if (address.empty() || address.back() != '/') address += '/';
    return address;
}

std::vector<std::string> site_addresses(std::string_view blank_separated) {
    std::vector<std::string> addresses;
    std::size_t at = 0;
    while (at < blank_separated.size()) {
        // The min turns npos into the size, so the last address needs no blank after it. Blanks in
        // a row give end == at and add nothing.
        const std::size_t end = std::min(blank_separated.find(' ', at), blank_separated.size());
        if (end > at) addresses.emplace_back(blank_separated.substr(at, end - at));
        at = end + 1;
    }
    return addresses;
}

launcher_mode choose_mode(std::wstring_view tail, bool runs_from_install_folder) {
    // Asked from anywhere, even a copy not yet installed: it only tells, and changes nothing.
    if (has_flag(tail, L"--version")) return launcher_mode::version;
    // "--finish-uninstall=" does not contain the text "--uninstall", so with an empty value it
    // falls through to the later tests.
    if (!option_value(tail, L"--finish-uninstall=").empty()) return launcher_mode::finish_removal;
    if (has_flag(tail, L"--uninstall")) return launcher_mode::removal;
    // Both removal modes are decided above, so they also work for a copy running outside the
    // install folder.
    if (!runs_from_install_folder && !has_flag(tail, L"--here")) return launcher_mode::installation;
    return launcher_mode::normal;
}
