#pragma once
// Texts as the runtime passes them: UTF-16 on the COM side, UTF-8 JSON on the bridge's line.

#include "common/json.h"

#include <windows.h>

#include <string>
#include <string_view>

std::string wide_to_utf8_text(std::wstring_view text);
std::wstring utf8_to_wide_text(std::string_view text);

// A JSON string literal, quotes included, for the bridge's line.
std::string json_quote(std::wstring_view text);

// A member of an event as UTF-16 text; "" when it is missing or not a string.
std::wstring member_text(const json_value& event, const char* name);

// An environment variable's value; "" when it is not set.
std::wstring environment_text(const wchar_t* name);
