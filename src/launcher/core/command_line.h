#pragma once
// The launcher's command line: the argument tail after the program's name, and the options and
// flags looked up in it as plain substrings. No quoting is understood, so a value cannot hold a
// blank.

#include <string>
#include <string_view>
#include <vector>

// The text after the program's name and the blanks (U+0020 only) that follow it. A name that
// starts with a double quote runs to the next double quote; otherwise it runs to the first blank.
std::wstring argument_tail(std::wstring_view command_line);

// The value after the first occurrence of `name` (an option text with its "="), up to the first
// blank or the end of the tail; empty when `name` does not occur or a blank follows it directly.
std::wstring option_value(std::wstring_view tail, std::wstring_view name);

// The values of every occurrence of `name`, in order, leaving out empty ones.
std::vector<std::wstring> option_values(std::wstring_view tail, std::wstring_view name);

// A flag ("--here", "--uninstall") is present when its text occurs anywhere in the tail.
bool has_flag(std::wstring_view tail, std::wstring_view flag);

// The part of `path` up to and including its last backslash; empty when it has none.
std::wstring folder_of(std::wstring_view path);

// The site's base address for a "--site=" value: UTF-8, with a "/" appended unless it ends in one.
std::string site_address(std::wstring_view value);

// The addresses of a blank-separated list (the sites the launcher is built with), in order.
std::vector<std::string> site_addresses(std::string_view blank_separated);

enum class launcher_mode {
    version,
    finish_removal,
    removal,
    installation,
    normal
};

// The first test that holds wins: "--version", "--finish-uninstall=" with a value, "--uninstall",
// running outside the install folder without "--here", else the normal run.
launcher_mode choose_mode(std::wstring_view tail, bool runs_from_install_folder);
