#pragma once
// The log a player can send to support. Every part of the launcher and the tools reports through
// log_line; the program chooses once where the lines go: the launcher a few rotated files, the
// sync tool standard error (with --verbose), tests a recorder. A line never carries a password or
// anything read from the game's saved password.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Receives one finished line (UTF-8, no line end): the UTC time, a blank, the text. Calls are
// serialised, so a sink needs no lock of its own.
using log_sink = std::function<void(std::string_view line)>;

// Where lines go from now on; an empty sink drops them. Callable from any thread.
void set_log_sink(log_sink sink);

// Longer texts are cut here, so one line can never fill a log file by itself.
inline constexpr std::size_t log_text_limit = 2048;

// Sends `text` to the sink as one line: stamped with the time, line ends and other control
// characters turned into blanks, bytes that are not UTF-8 turned into "?", cut at the limit.
void log_line(std::string_view text);

// "2026-12-13T20:52:18.123Z": the UTC time to the millisecond.
std::string log_time_text(std::chrono::system_clock::time_point time);

// `text` as one clean line of UTF-8 (the cleaning log_line does, without the time).
std::string log_clean_text(std::string_view text);

// A web address as the log may hold it: without the user part of its host ("user:secret@"), its
// query and its fragment, where a site's credentials and tokens would travel.
std::string address_for_log(std::string_view address);
