// What the network itself says (its connectivity, its cost) and what came instead of a manifest
// (a web page, a proxy's refusal): the readings and the words the page gets from them.

#include "common/failure.h"
#include "common/proxy_login.h"
#include "launcher/updater/connection_cost.h"
#include "launcher/updater/end_words.h"
#include "launcher/updater/web_page.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(NetworkWords, AWebPageIsToldByItsTypeOrItsFirstCharacter) {
    struct answer {
        const char* body;
        const char* content_type;
        bool web_page;
    };
    const answer cases[] = {
        {"{\"windows\":{}}", "application/json", false},
        {"{\"windows\":{}}", "", false},
        {"{\"windows\":{}}", "text/html", true},
        {"{\"windows\":{}}", "Text/HTML; charset=utf-8", true},
        {"{\"windows\":{}}", "  text/html  ;charset=utf-8", true},
        {"{\"windows\":{}}", "text/htmlx", false},
        {"{\"windows\":{}}", "text/plain; note=text/html", false},
        {"Please sign in", "text/html", true},
        {"\xEF\xBB\xBF \r\n<html>", "application/octet-stream", true},
        {"", "", false},
    };
    for (const answer& c : cases) {
        SCOPED_TRACE(std::string(c.body) + " as " + c.content_type);
        EXPECT_EQ(is_web_page(c.body, c.content_type), c.web_page);
    }
}

TEST(NetworkWords, TheNetworksVerdictChoosesTheWordsForAWebPage) {
    // NLM_CONNECTIVITY flags as Windows gives them.
    struct reading {
        std::uint32_t flags;
        network_verdict verdict;
        no_manifest_cause cause;
    };
    const reading cases[] = {
        {0x0, network_verdict::unknown, no_manifest_cause::sign_in},               // disconnected, or unread
        {0x20, network_verdict::no_internet, no_manifest_cause::sign_in},          // IPv4 local network only
        {0x10 | 0x200, network_verdict::no_internet, no_manifest_cause::sign_in},  // subnet, IPv6 local
        {0x40, network_verdict::internet, no_manifest_cause::web_page},            // IPv4 internet
        {0x20 | 0x400, network_verdict::internet, no_manifest_cause::web_page},    // IPv6 internet
    };
    for (const reading& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(verdict_of_connectivity(c.flags), c.verdict);
        EXPECT_EQ(cause_of_web_page(c.verdict), c.cause);
    }
}

TEST(NetworkWords, OnlyAFixedOrVariableCostIsMetered) {
    // NLM_CONNECTION_COST: a type (unrestricted 1, fixed 2, variable 4) and state bits.
    const std::pair<std::uint32_t, bool> cases[] = {
        {0x0, false}, {0x1, false},          {0x1 | 0x20000, false}, {0x2, true},
        {0x4, true},  {0x4 | 0x40000, true}, {0x2 | 0x80000, true},  {0x10000, true},
    };
    for (const auto& [cost, metered] : cases) {
        SCOPED_TRACE(cost);
        EXPECT_EQ(is_metered(cost), metered);
    }
}

// The real reading, on the machine the tests run on (Linux, or Wine, whose Network List Manager
// calls no connection metered): an update there goes ahead as it always did.
TEST(NetworkWords, TheTestMachinesConnectionIsNotMetered) {
    EXPECT_FALSE(is_metered(read_connection_cost()));
}

TEST(NetworkWords, AProxysRefusalAsksForALoginOnlyWhereOneCanHelp) {
    struct refusal {
        proxy_refusal why;
        no_manifest_cause cause;
        const char* with_game;
        const char* ask;
    };
    const refusal cases[] = {
        {proxy_refusal::login_wanted, no_manifest_cause::proxy_login,
         "Your network's proxy asks for a user name and password.", "login"},
        {proxy_refusal::login_refused, no_manifest_cause::proxy_refused,
         "The proxy refused that user name and password. Enter them again.", "login"},
        {proxy_refusal::logon_refused, no_manifest_cause::proxy_logon,
         "Your network's proxy refused this computer's sign-in. Ask whoever runs the network.", ""},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.with_game);
        clear_failure();
        note_proxy_refusal(c.why);
        // Whatever else answered, and though nothing of it may pass on a later try.
        EXPECT_EQ(cause_of_missing_manifest(true), c.cause);
        EXPECT_EQ(cause_of_missing_manifest(false), c.cause);
        EXPECT_FALSE(last_failure_transient());
        const end_words with_game = no_manifest_words(c.cause, refusal_kind::none, true);
        EXPECT_EQ(with_game.state, state_word::offline);
        EXPECT_STREQ(with_game.doing, c.with_game);
        EXPECT_STREQ(with_game.ask, c.ask);
        EXPECT_EQ(no_manifest_words(c.cause, refusal_kind::none, false).state, state_word::failed);
    }
    clear_failure();
    note_http_failure(404);
    EXPECT_EQ(cause_of_missing_manifest(true), no_manifest_cause::not_published);
    clear_failure();
}

}  // namespace
