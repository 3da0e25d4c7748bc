#pragma once
// A Retry-After header's value, read alike by every platform's HTTP client: a number of seconds,
// or an HTTP date to wait for. What asks for no wait at all ("0", a date now or past) and what
// cannot be read (a negative number, other text) is no Retry-After: the rule's own wait applies.

#include <cstdint>
#include <optional>
#include <string_view>

// Seconds to wait from `now_seconds` (Unix time), at most UINT32_MAX; nothing when `value` asks for
// no wait or is not one of the header's forms.
std::optional<std::uint32_t> read_retry_after(std::string_view value, std::int64_t now_seconds);

// The same, from now by the system's clock.
std::optional<std::uint32_t> read_retry_after(std::string_view value);
