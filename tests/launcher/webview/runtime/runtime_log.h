#pragma once
// The test runtime's record of every call it gets: one line per event, fields separated by tabs,
// UTF-8, appended to the file named by TORVALE_TEST_RUNTIME_LOG (nothing is written without it).

#include <initializer_list>
#include <string>
#include <string_view>

void log_event(std::initializer_list<std::wstring_view> fields);

std::wstring number_text(long long value);

// An environment variable's value; "" when it is not set.
std::wstring environment_text(const wchar_t* name);

// Whether the runtime fails on cue at `point`: TORVALE_TEST_RUNTIME_FAIL names the point, and
// TORVALE_TEST_RUNTIME_FAIL_TIMES, when set, how many times it fails before it works (every time
// when unset).
bool fails_at(const wchar_t* point);
