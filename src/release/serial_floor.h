#pragma once
// A launcher's serial floor: the serial of the newest release when it was built, below which it
// takes no manifest even where no record of an accepted one can be read (a new install, a record
// lost). The executable carries it as one ASCII text, "torvale-serial-floor:" and the number in
// decimal, so the publishing tool can read it from the file it is about to publish.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view serial_floor_prefix = "torvale-serial-floor:";

// The text an executable carries for `floor`.
std::string serial_floor_text(std::uint64_t floor);

// The floor in the first "torvale-serial-floor:" of `bytes` that digits follow (an executable's
// bytes, or the text alone); nothing when there is none or its number does not fit.
std::optional<std::uint64_t> serial_floor_in(std::string_view bytes);
