#include "common/json_number.h"

#include "common/json.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <string_view>

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

TEST(JsonNumbers, AcceptedForms) {
    struct number_case {
        std::string_view json;
        double value;
    };
    const number_case cases[] = {
        {"0", 0},
        {"-0", -0.0},
        {"+1", 1},
        {"01", 1},
        {"007.50", 7.5},
        {".5", 0.5},
        {"-.5", -0.5},
        {"1.", 1},
        {"1.e2", 100},
        {"1e3", 1000},
        {"1E+3", 1000},
        {"25e-1", 2.5},
        {"-1.5e-3", -0.0015},
        {"1e999", infinity},
        {"-1e999", -infinity},
        {"1e-999", 0},
        {"0.01e311", infinity},
        {"-00.0001e400", -infinity},
        {"100e-326", 0},
        {"0.0e99999", 0},
        {"0.001e311", 1e308},
        {"1e308", 1e308},
        {"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
        {"9007199254740993", 9007199254740992.0},  // rounds to the nearest double
        {"0.1", 0.1},
        {"123456789012345678901234567890", 1.2345678901234568e29},
    };
    for (const auto& c : cases) {
        json_value value;
        ASSERT_TRUE(parse_json(c.json.data(), c.json.size(), value)) << c.json;
        EXPECT_EQ(value.kind, json_kind::number) << c.json;
        if (std::isinf(c.value)) {
            EXPECT_EQ(value.number, c.value) << c.json;
        } else {
            EXPECT_DOUBLE_EQ(value.number, c.value) << c.json;
        }
        EXPECT_EQ(std::signbit(value.number), std::signbit(c.value)) << c.json;
    }
}

TEST(JsonNumbers, RejectedForms) {
    const char* const bad[] = {
        "-",  "+",     ".",     "-.", "e5",   "E5",       "1e",        "1e+", "1E-", "1.5e", "--1",  "+-1",
        "1-", "1.2.3", "1e5e5", "1+", "0x1F", "Infinity", "-Infinity", "NaN", "inf", "1 2",  "[1e]", "[1e,2]",
    };
    for (const char* text : bad) {
        json_value value;
        EXPECT_FALSE(parse_json(text, std::string_view(text).size(), value)) << text;
        EXPECT_EQ(value.kind, json_kind::null) << text;
    }
}

TEST(JsonNumbers, SixtyThreeCharactersAtMost) {
    const std::string longest = "1" + std::string(62, '0');  // 63 characters
    json_value value;
    ASSERT_TRUE(parse_json(longest.data(), longest.size(), value));
    EXPECT_DOUBLE_EQ(value.number, 1e62);
    const std::string too_long = longest + "0";
    EXPECT_FALSE(parse_json(too_long.data(), too_long.size(), value));
    const std::string in_array = "[" + too_long + "]";
    EXPECT_FALSE(parse_json(in_array.data(), in_array.size(), value));
    const std::string zeros = "0." + std::string(61, '0');  // 63 characters of zero
    EXPECT_TRUE(parse_json(zeros.data(), zeros.size(), value));
}

TEST(JsonNumbers, NumbersEndWhereTheirGrammarEnds) {
    const json_value list = [] {
        json_value value;
        EXPECT_TRUE(parse_json("[1,-2.5,3e1]", 12, value));
        return value;
    }();
    ASSERT_EQ(list.items.size(), 3u);
    EXPECT_EQ(list.items[1].number, -2.5);
    EXPECT_EQ(list.items[2].number, 30);

    struct prefix_case {
        std::string_view run;
        std::size_t length;
    };
    const prefix_case cases[] = {
        {"1e", 1},  {"1e+", 1}, {"12.5e3x", 6}, {"1-2", 1},   {"-", 0}, {"+.", 0},
        {".e1", 0}, {"5.e", 2}, {"1.2.3", 3},   {"1e5e5", 3}, {"", 0},
    };
    for (const auto& c : cases) {
        double number = -1;
        EXPECT_EQ(convert_json_number(c.run, number), c.length) << c.run;
    }
}

}  // namespace
