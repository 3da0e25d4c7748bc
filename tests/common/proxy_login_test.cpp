// The login a proxy that asks for one is given: "USER:PASSWORD", the password taken whole.

#include "common/proxy_login.h"

#include "common/failure.h"

#include <gtest/gtest.h>

namespace {

// A refusal must leave the login stored before it untouched. An empty password is accepted, an
// empty user is not.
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
        // Stored afresh for each case, so a refused value has to read back "before" and "kept",
        // not what the previous case left.
        set_proxy_login("before:kept");
        EXPECT_EQ(set_proxy_login(c.given), c.taken);
        EXPECT_EQ(current_proxy_login().user, c.taken ? c.user : "before");
        EXPECT_EQ(current_proxy_login().password, c.taken ? c.password : "kept");
    }
}

TEST(ProxyLogin, ARefusalSaysWhetherALoginWasGiven) {
    set_proxy_login("player:secret");
    // Cleared first, so the text checked below can only come from this refusal and not from an
    // earlier failure.
    clear_failure();
    note_proxy_refusal();
    EXPECT_EQ(last_failure(), "the proxy refused the user name and password (HTTP 407)");
    EXPECT_FALSE(last_failure_transient());
}

}  // namespace

namespace {

TEST(ProxyLogin, EachRefusalIsReadBackFromItsWordsAndAForgottenLoginAsksAgain) {
    for (const proxy_refusal why :
         {proxy_refusal::login_wanted, proxy_refusal::login_refused, proxy_refusal::logon_refused}) {
        clear_failure();
        note_proxy_refusal(why);
        EXPECT_EQ(proxy_refusal_in(last_failure()), why) << last_failure();
        EXPECT_NE(last_failure().find("(HTTP 407)"), std::string::npos);
    }
    // The status by itself gives no reason: the words around it are what tell the three refusals
    // apart.
    EXPECT_EQ(proxy_refusal_in("HTTP 407"), proxy_refusal::none);
    EXPECT_EQ(proxy_refusal_in(""), proxy_refusal::none);

    set_proxy_login("player:secret");
    forget_proxy_login();
    EXPECT_EQ(current_proxy_login().user, "");
    EXPECT_EQ(current_proxy_login().password, "");
    clear_failure();
    // Without an argument the reason follows from the stored login: with "player:secret" set this
    // call reported a refused password, and once the login is forgotten it reports one as wanted.
    note_proxy_refusal();
    EXPECT_EQ(proxy_refusal_in(last_failure()), proxy_refusal::login_wanted);
    clear_failure();
}

}  // namespace
