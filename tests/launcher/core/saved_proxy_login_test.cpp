// The proxy login kept in the player's folder: sealed to the Windows account, never in the clear,
// read back whole, and gone when forgotten.

#include "launcher/core/saved_proxy_login.h"

#include "scratch.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(SavedProxyLogin, ARoundTripThroughDpapiKeepsNoClearText) {
    // The test does not create "player data" itself; that is left to the save.
    const std::filesystem::path file =
        scratch::folder("saved_proxy_login") / "player data" / "proxy_login.dat";
    // The backslash, the colon, the blank and the two-byte letters must come back unchanged, so
    // none of them may act as a separator in the stored form.
    const proxy_login given{"corp\\j\xC3\xB6rg", "pa:ss w\xC3\xB6rd, long enough to see"};
    ASSERT_TRUE(save_proxy_login(file, given));

    const std::string sealed = scratch::read(file);
    // Searching for fragments also finds a login of which only a part is in the clear.
    EXPECT_EQ(sealed.find("pa:ss"), std::string::npos);
    EXPECT_EQ(sealed.find("long enough"), std::string::npos);
    EXPECT_EQ(sealed.find("j\xC3\xB6rg"), std::string::npos);
    // No ".new" file may stay beside the saved one after a successful save.
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".new"));

    const std::optional<proxy_login> read = load_proxy_login(file);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->user, given.user);
    EXPECT_EQ(read->password, given.password);

    // Another login replaces it whole.
    ASSERT_TRUE(save_proxy_login(file, {"player", ""}));
    // An empty password is still a login, not the same as having none.
    EXPECT_EQ(load_proxy_login(file)->password, "");

    EXPECT_TRUE(forget_saved_proxy_login(file));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(load_proxy_login(file).has_value());
    EXPECT_TRUE(forget_saved_proxy_login(file));  // nothing there: nothing to forget
}

// A file that cannot be unsealed must give an empty optional, never a part of a login. The cases
// are half of the sealed bytes, text that was never sealed, an empty file and no file.
TEST(SavedProxyLogin, ADamagedOrForeignFileGivesNoLogin) {
    const std::filesystem::path folder = scratch::folder("saved_proxy_login_damaged");
    ASSERT_TRUE(save_proxy_login(folder / "whole.dat", {"player", "secret"}));
    const std::string sealed = scratch::read(folder / "whole.dat");
    scratch::write(folder / "damaged.dat", sealed.substr(0, sealed.size() / 2));
    scratch::write(folder / "clear.dat", "player:secret");
    scratch::write(folder / "empty.dat", "");
    for (const char* name : {"damaged.dat", "clear.dat", "empty.dat", "missing.dat"}) {
        // Names the file in a failure message, as the four cases share one check.
        SCOPED_TRACE(name);
        EXPECT_FALSE(load_proxy_login(folder / name).has_value());
    }
}

}  // namespace
