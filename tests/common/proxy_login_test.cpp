// The login a proxy that asks for one is given: "USER:PASSWORD", the password taken whole.

#include "common/proxy_login.h"

#include "common/failure.h"

#include <gtest/gtest.h>

namespace {

TEST(ProxyLogin, SplitsAtTheFirstColonAndRefusesWhatHasNoUser) {
    struct login_case {
        const char* given;
        bool taken;
        const char* user;
        const char* password;
    };
    const login_case cases[] = {
        {"player:secret", true, "player", "secret"},
        {"player:pa:ss word", true, "player", "pa:ss word"},
        {"player:", true, "player", ""},
        {":secret", false, "", ""},
        {"player", false, "", ""},
    };
    for (const login_case& c : cases) {
        SCOPED_TRACE(c.given);
        set_proxy_login("before:kept");
        EXPECT_EQ(set_proxy_login(c.given), c.taken);
        EXPECT_EQ(current_proxy_login().user, c.taken ? c.user : "before");
        EXPECT_EQ(current_proxy_login().password, c.taken ? c.password : "kept");
    }
}

TEST(ProxyLogin, ARefusalSaysWhetherALoginWasGiven) {
    set_proxy_login("player:secret");
    clear_failure();
    note_proxy_refusal();
    EXPECT_EQ(last_failure(), "the proxy refused the user name and password (HTTP 407)");
    EXPECT_FALSE(last_failure_transient());
}

}  // namespace
