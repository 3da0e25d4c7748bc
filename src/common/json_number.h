#pragma once
// The number grammar of the JSON reader, apart so it can be tested on its own.

#include <cstddef>
#include <string_view>

// Converts the longest prefix of `run` written as a decimal floating-point number (optional sign,
// digits with an optional fraction or a fraction alone, optional exponent with at least one digit)
// to the nearest double, infinity when too large. Returns the prefix's length, 0 when there is none.
std::size_t convert_json_number(std::string_view run, double& value);
