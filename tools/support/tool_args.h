#pragma once
// Command lines and paths of the publishing tools. Arguments and printed texts are UTF-8 on every
// platform, so a file name with non-ASCII letters means the same thing on Linux and Windows.

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// The arguments after the program name, as UTF-8 (on Windows read from the UTF-16 command line,
// not from the ANSI code page). Also makes the output UTF-8 lines ending in a line feed everywhere.
std::vector<std::string> tool_arguments(int argc, char** argv);

// The text after `prefix` of the first argument that starts with it ("--site=" -> the URL);
// `found` says whether any did.
std::string option_value(const std::vector<std::string>& args, std::string_view prefix,
                         bool* found = nullptr);

// Why the options among `args` (the arguments that begin with "-") cannot be taken, or "" when they
// can: each must be one of `known`, where "--name=" takes a value and "--name" does not, and none may
// come twice unless it is one of `repeatable`. A tool that meets a fault prints it with its usage and
// exits with 2, so a mistyped option never runs the tool with a default in its place.
std::string option_fault(const std::vector<std::string>& args, std::initializer_list<std::string_view> known,
                         std::initializer_list<std::string_view> repeatable = {});

// The arguments that are not options, in order.
std::vector<std::string> plain_arguments(const std::vector<std::string>& args);

// The texts after `prefix` of every argument that starts with it, in order (a repeatable option).
std::vector<std::string> option_values(const std::vector<std::string>& args, std::string_view prefix);

// True when the argument list holds exactly `flag`.
bool has_flag(const std::vector<std::string>& args, std::string_view flag);

// UTF-8 text <-> path, independent of the platform's narrow code page.
std::filesystem::path utf8_path(std::string_view text);
std::string path_utf8(const std::filesystem::path& path);
