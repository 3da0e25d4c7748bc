#include "common/text.h"

#include "common/sha256.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace {

std::string hex_units(std::u16string_view text) {
    std::string out;
    char unit[8];
    for (const char16_t c : text) {
        std::snprintf(unit, sizeof unit, "%s%04X", out.empty() ? "" : " ", static_cast<unsigned>(c));
        out += unit;
    }
    return out;
}

// What MultiByteToWideChar without MB_ERR_INVALID_CHARS makes of these bytes; the Windows build
// checks the platform against this table and the other build checks its own decoder against it.
TEST(Utf8ToWide, ConvertsLikeThePlatform) {
    struct conversion {
        std::string_view utf8;
        std::string_view units;
    };
    const conversion cases[] = {
        {"a", "0061"},
        {"\x7F", "007F"},
        {"\xC2\x80\xDF\xBF", "0080 07FF"},
        {"\xE0\xA0\x80\xEF\xBF\xBF", "0800 FFFF"},
        {"\xEE\x80\x80", "E000"},
        {"\xF0\x90\x80\x80", "D800 DC00"},
        {"\xF0\x9F\x98\x80", "D83D DE00"},
        {"\xF4\x8F\xBF\xBF", "DBFF DFFF"},
        {"\xEF\xBB\xBFx", "FEFF 0078"},  // a byte-order mark is a character like any other
        // Stray continuation bytes and bytes that never start a sequence: one U+FFFD each.
        {"\x80", "FFFD"},
        {"\x80\xBF", "FFFD FFFD"},
        {"\xFF", "FFFD"},
        {"\xF5\x80", "FFFD FFFD"},
        {"\xF8\x88\x80\x80\x80", "FFFD FFFD FFFD FFFD FFFD"},
        {"\xC0\x80", "FFFD FFFD"},
        {"\xC1\xBF", "FFFD FFFD"},
        // Overlong forms, surrogates and code points past U+10FFFF: the lead and its out-of-range
        // second byte make one U+FFFD, every byte after that another.
        {"\xE0\x80\x80", "FFFD FFFD"},
        {"\xE0\x9F\xBF", "FFFD FFFD"},
        {"\xF0\x8F\xBF\xBF", "FFFD FFFD FFFD"},
        {"\xED\xA0\x80", "FFFD FFFD"},
        {"\xED\xBF\xBF", "FFFD FFFD"},
        {"\xF4\x90\x80\x80", "FFFD FFFD FFFD"},
        {"\xE0\x80\x41", "FFFD 0041"},
        // A sequence broken off by another byte: its bytes so far make one U+FFFD.
        {"\xE2\x28\xA1", "FFFD 0028 FFFD"},
        {"\xE2\x82X", "FFFD 0058"},
        {"\xE2\x82\x41\x41", "FFFD 0041 0041"},
        {"\xC2\xC2\xA9", "FFFD 00A9"},
        {"\xF0\x9F\x98X", "FFFD 0058"},
        {"\xED\x9F\x41", "FFFD 0041"},
        // A sequence cut off by the end of the input takes the rest of the input with it.
        {"\xC2", "FFFD"},
        {"a\xC2", "0061 FFFD"},
        {"\xE2\x82", "FFFD"},
        {"\xF0\x9F\x98", "FFFD"},
        {"\xF0\x80\x80", "FFFD"},
        {"\xE2\x41", "FFFD"},
        {"\xF0\x41\x42", "FFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex_units(utf8_to_wide(c.utf8)), c.units)
            << hex_units(std::u16string(c.utf8.begin(), c.utf8.end()));
    }
}

// Short strings of bytes chosen around every boundary of the encoding, many thousand of them: the
// digest of all their conversions was taken from MultiByteToWideChar (the Windows build under Wine 8
// checks it there), so the decoder of the other build must agree with the platform on every one,
// not just on the cases listed above.
TEST(Utf8ToWide, RandomBytesConvertLikeThePlatform) {
    static constexpr std::uint8_t pool[] = {
        0x01, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1,
        0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xF7, 0xF8, 0xFC, 0xFE, 0xFF,
    };
    std::uint32_t x = 2463534242u;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    sha256_hasher all_conversions;
    for (int i = 0; i < 30000; ++i) {
        std::string bytes(1 + next() % 8, '\0');
        for (char& byte : bytes) byte = static_cast<char>(pool[next() % std::size(pool)]);
        const std::u16string wide = utf8_to_wide(bytes);
        const std::string line = hex_units(wide) + "\n";
        all_conversions.update(line.data(), line.size());
    }
    EXPECT_EQ(finish_hex(all_conversions),
              "909d4c9970e686ecc63b74138022d1335fefa339a793842bde93080a7eaa0b1f");
}

TEST(Utf8ToWide, StopsAtTheFirstZeroByte) {
    EXPECT_EQ(utf8_to_wide(std::string_view("ab\0cd", 5)), u"ab");
    EXPECT_EQ(utf8_to_wide(std::string_view("\0abc", 4)), u"");
    EXPECT_EQ(utf8_to_wide(std::string_view("\xE2\x82\0\xAC", 4)), u"\xFFFD");
    EXPECT_EQ(utf8_to_wide(""), u"");
    EXPECT_EQ(utf8_to_wide(std::string_view()), u"");
}

TEST(Utf8ToWide, LongMixedText) {
    std::string utf8;
    std::u16string expected;
    for (int i = 0; i < 5000; ++i) {
        utf8 += "Torvale \xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 ";
        expected += u"Torvale \u00E9t\u00E9 \u20AC \U0001F600 ";
    }
    EXPECT_EQ(utf8_to_wide(utf8), expected);
}

TEST(WideToUtf8, EncodesAndReplacesUnpairedSurrogates) {
    EXPECT_EQ(wide_to_utf8(u"a\u00E9\u20AC\U0001F600"), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(wide_to_utf8(u""), "");
    const char16_t broken[] = {0xD800, u'a', 0xDC00, 0xD83D, 0xDE00, 0xD83D};
    EXPECT_EQ(wide_to_utf8(std::u16string_view(broken, 6)), "\xEF\xBF\xBD"
                                                            "a\xEF\xBF\xBD\xF0\x9F\x98\x80\xEF\xBF\xBD");
    const char16_t with_zero[] = {u'a', 0, u'b'};
    EXPECT_EQ(wide_to_utf8(std::u16string_view(with_zero, 3)), std::string("a\0b", 3));
}

TEST(WideText, RoundTrips) {
    const std::u16string text = u"C:\\Users\\J\u00F6rg\\\U0001F600 game\\torvale3d.exe";
    EXPECT_EQ(utf8_to_wide(wide_to_utf8(text)), text);
    EXPECT_EQ(to_u16string(to_wstring(text)), text);
    EXPECT_EQ(to_wstring(u"plain"), L"plain");
    EXPECT_EQ(to_u16string(L"plain"), u"plain");
}

}  // namespace
