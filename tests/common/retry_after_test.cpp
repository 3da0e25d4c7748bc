// A Retry-After value as both platforms' clients read it: seconds or a date, and what counts as none.
#include "common/retry_after.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

TEST(RetryAfter, SecondsAndDatesAreReadAndAnythingElseIsNone) {
    // 1994-11-06 08:49:37 UTC, the date of the header's own examples.
    constexpr std::int64_t now = 784'111'777;
    const struct {
        const char* value;
        std::optional<std::uint32_t> seconds;
    } cases[] = {
        {"120", 120},
        {" 7\t", 7},
        {"1", 1},
        {"10000000", 10'000'000},
        {"99999999999999999999", UINT32_MAX},
        // Asking for no wait, or for one that cannot be read, leaves the rule's own wait.
        {"0", std::nullopt},
        {"000", std::nullopt},
        {"-5", std::nullopt},
        {"-0", std::nullopt},
        {"12abc", std::nullopt},
        {"1.5", std::nullopt},
        {"+3", std::nullopt},
        {"soon", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        // The three date forms, a minute and a half ahead.
        {"Sun, 06 Nov 1994 08:51:07 GMT", 90},
        {"Sunday, 06-Nov-94 08:51:07 GMT", 90},
        {"Sun Nov  6 08:51:07 1994", 90},
        {"Mon, 07 Nov 1994 08:49:37 GMT", 86'400},
        {"Thu, 01 Jan 2150 00:00:00 GMT", UINT32_MAX},
        // A date now or past asks for no wait; a date that is none is unreadable.
        {"Sun, 06 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sat, 05 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 08:51:07 CET", std::nullopt},
        {"Sun, 06 Xyz 1994 08:51:07 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 25:51:07 GMT", std::nullopt},
        {"Sun, 6 Nov 1994 08:51:07 GMT", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(read_retry_after(c.value, now), c.seconds) << '"' << c.value << '"';
}

}  // namespace
