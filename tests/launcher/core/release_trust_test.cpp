/*
 * Checks how a list of key texts becomes the global trusted keys, and how those keys and the
 * serial floor are worded in one status line. Both are process-wide state, so each test sets what
 * it needs first and clears the keys at its end.
 */
#include "launcher/core/release_trust.h"

#include "test_keys.h"

#include <gtest/gtest.h>

namespace {

// No texts leave the optional without a value, while texts of which none can be read leave an
// empty list: the first means unchecked, the second must not look the same. Of a, a bad text and
// b, the two readable keys stay in order at 0 and 1.
TEST(ReleaseTrust, AnyBuiltInKeyMakesSignaturesRequiredEvenIfItCannotBeRead) {
    set_trusted_release_keys({});
    EXPECT_FALSE(trusted_release_keys.has_value());

    const std::string a = test_keys::read(test_keys::public_pem_path("a"));
    const std::string b = test_keys::read(test_keys::public_pem_path("b"));
    set_trusted_release_keys({a, "not a key", b});
    ASSERT_TRUE(trusted_release_keys.has_value());
    ASSERT_EQ(trusted_release_keys->size(), 2u);
    EXPECT_EQ((*trusted_release_keys)[0].point, test_keys::public_key("a").point);
    EXPECT_EQ((*trusted_release_keys)[1].point, test_keys::public_key("b").point);

    set_trusted_release_keys({"not a key"});
    ASSERT_TRUE(trusted_release_keys.has_value());
    EXPECT_TRUE(trusted_release_keys->empty());
    set_trusted_release_keys({});
}

TEST(ReleaseTrust, TheFloorAndWhatIsCheckedAreSaidInOneLine) {
    set_trusted_release_keys({});
    // The digits after the colon become the floor; a text like "no floor" sets it back to 0.
    set_release_serial_floor("torvale-serial-floor:1797213324");
    EXPECT_EQ(release_serial_floor, 1797213324u);
    EXPECT_EQ(release_check_text(), "releases not checked: built without release keys");
    set_trusted_release_keys({test_keys::read(test_keys::public_pem_path("a"))});
    EXPECT_EQ(release_check_text(), "releases checked: signed by one of 1 key (key " +
                                        key_id(test_keys::public_key("a")) + "), serial floor 1797213324");
    set_release_serial_floor("no floor");
    EXPECT_EQ(release_serial_floor, 0u);
    set_trusted_release_keys({});
}

}  // namespace
