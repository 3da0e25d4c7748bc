/*
 * Checks how the words sent by the page are turned into actions, and how the words that carry data
 * are taken apart. page_word_action picks the action from the word and the can_play flag;
 * setting_from_word and login_from_word then give the text behind "set:" and "login:". Both return
 * an empty optional for a word that is not of their form. An action does not promise a usable
 * word: "set:" alone is a set_option action but yields no setting.
 */
#include "launcher/bridge/page_word_table.h"

#include <gtest/gtest.h>
#include <string>

TEST(PageWords, ExactWordsOnly) {
    const struct {
        std::u16string word;
        // Only "play" stands in the table with both values of this flag: allowed it gives play,
        // otherwise none.
        bool can_play;
        page_action action;
    } cases[] = {
        {u"ready", false, page_action::handshake},
        {u"play", true, page_action::play},
        {u"play", false, page_action::none},
        {u"status", false, page_action::status},
        {u"options", false, page_action::options},
        {u"support", false, page_action::support},
        {u"discord", false, page_action::discord},
        {u"drag", false, page_action::drag},
        {u"retry", false, page_action::retry},
        {u"close", true, page_action::close},
        {u"minimise", false, page_action::minimise},
        {u"repair", true, page_action::repair},
        {u"Repair", true, page_action::none},
        {u"set:renderer=dx11", false, page_action::set_option},
        {u"set:", false, page_action::set_option},
        // Wrong case, wrong length, near misses.
        {u"", true, page_action::none},
        {u"Play", true, page_action::none},
        {u"play ", true, page_action::none},
        {u" play", true, page_action::none},
        {u"READY", false, page_action::none},
        {std::u16string(u"ready\0", 6), false, page_action::none},
        {u"minimize", false, page_action::none},
        {u"Close", false, page_action::none},
        {u"statuss", false, page_action::none},
        {u"Set:renderer=dx11", false, page_action::none},
        {u"options!", false, page_action::none},
        {u"login:player:secret", false, page_action::proxy_login},
        {u"login:", true, page_action::proxy_login},
        {u"Login:player:secret", false, page_action::none},
        {u"update-now", true, page_action::update_now},
        {u"update-now ", true, page_action::none},
    };
    for (const auto& c : cases) {
        // The comparison is on the whole word: the one with a zero as its sixth character must not
        // pass for "ready". The words are plain ASCII, so copying them character by character is
        // enough for the failure text.
        EXPECT_EQ(page_word_action(c.word, c.can_play), c.action)
            << std::string(c.word.begin(), c.word.end()) << " can_play=" << c.can_play;
    }
}

// Only the first "=" separates, so "set:a=b=c" gives the name "a" and the value "b=c". A zero
// character ends the word before the split: "set:", a zero and "renderer=dx11" leaves just "set:",
// which has no "=" and is refused. The explicit length 18 keeps that zero in the test's string.
TEST(PageWords, SettingWordsSplitAtTheFirstEquals) {
    const struct {
        std::u16string word;
        bool valid;
        const char* name;
        const char* value;
    } cases[] = {
        {u"set:renderer=dx11", true, "renderer", "dx11"},
        {u"set:a=b=c", true, "a", "b=c"},
        {u"set:window_mode=", true, "window_mode", ""},
        {u"set:=auto", true, "", "auto"},
        {u"set:resolution", false, "", ""},
        {u"set:", false, "", ""},
        {std::u16string(u"set:\0renderer=dx11", 18), false, "", ""},
        {std::u16string(u"set:renderer=dx\0"
                        u"11",
                        18),
         true, "renderer", "dx"},
        {u"set:view_picture=r\u00e9tro", true, "view_picture", "r\xc3\xa9tro"},
    };
    for (const auto& c : cases) {
        const auto change = setting_from_word(c.word);
        // Ends the whole test on a mismatch, so the rows after a failing one are not checked.
        ASSERT_EQ(change.has_value(), c.valid) << std::string(c.word.begin(), c.word.end());
        // Rows that expect a refusal have nothing to look into.
        if (change) {
            EXPECT_EQ(change->name, c.name);
            EXPECT_EQ(change->value, c.value);
        }
    }
}

// The colons after the first one are not split here, so a text like "pa:ss" comes through
// complete.
TEST(PageWords, ALoginWordGivesItsTextWholeUpToAZero) {
    EXPECT_EQ(login_from_word(u"login:player:pa:ss"), "player:pa:ss");
    EXPECT_EQ(login_from_word(u"login:"), "");
    EXPECT_EQ(login_from_word(std::u16string(u"login:pl\0ayer:x", 15)), "pl");
    EXPECT_EQ(login_from_word(u"login:j\u00f6rg:x"), "j\xc3\xb6rg:x");
    // "login:" counts only at the very beginning. No login is nullopt, which differs from the
    // empty text that a bare "login:" gives.
    EXPECT_EQ(login_from_word(u"set:login:x"), std::nullopt);
}
