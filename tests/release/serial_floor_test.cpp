#include "release/serial_floor.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(SerialFloor, ReadBackFromTheBytesThatCarryIt) {
    using namespace std::string_literals;
    const struct {
        std::string bytes;
        std::optional<std::uint64_t> floor;
    } cases[] = {
        {serial_floor_text(0), 0},
        {serial_floor_text(1797213324), 1797213324},
        // Inside an executable: the prefix alone (the code that looks for it) comes first.
        {"MZ\0\0torvale-serial-floor:\0\0data torvale-serial-floor:42\0more"s, 42},
        {"no record here", std::nullopt},
        {"torvale-serial-floor:", std::nullopt},
        {"torvale-serial-floor:99999999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(serial_floor_in(c.bytes), c.floor) << c.bytes;
}

}  // namespace
