#include "release/serial_floor.h"

#include <charconv>

std::string serial_floor_text(std::uint64_t floor) {
    return std::string(serial_floor_prefix) + std::to_string(floor);
}

std::optional<std::uint64_t> serial_floor_in(std::string_view bytes) {
    // The prefix may also stand alone elsewhere in a program (as the text this very code looks
    // for), so the first one followed by a number is the record.
    for (std::size_t at = bytes.find(serial_floor_prefix); at != std::string_view::npos;
         at = bytes.find(serial_floor_prefix, at + 1)) {
        const char* first = bytes.data() + at + serial_floor_prefix.size();
        const char* last = bytes.data() + bytes.size();
        std::uint64_t floor = 0;
        const auto [end, error] = std::from_chars(first, last, floor);
        if (end == first) continue;
        if (error != std::errc()) return std::nullopt;
        return floor;
    }
    return std::nullopt;
}
