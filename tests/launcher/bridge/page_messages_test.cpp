// The launcher's page messages: exact texts, since the window thread and the page read them by
// their literal form.

#include "launcher/bridge/page_messages.h"

#include "common/text.h"

#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::u16string& text) {
    return wide_to_utf8(text);
}

TEST(PageMessages, JsonEscapeKeepsAllButQuotesBackslashesAndControls) {
    EXPECT_EQ(json_escape(u""), u"");
    EXPECT_EQ(json_escape(u"\"\\\n"), u"\\\"\\\\ ");
    EXPECT_EQ(json_escape(u"a\tb\x01\x1f\x20~"), u"a b   ~");
    // No \u sequences: non-ASCII and even unpaired surrogates pass as they are.
    const std::u16string odd = {u'\xe9', char16_t(0xD800), u'/', char16_t(0xDFFF), char16_t(0x7F)};
    EXPECT_EQ(json_escape(odd), odd);
}

TEST(PageMessages, StateMessageHasTheExactCompactForm) {
    struct example {
        state_word state;
        const char* doing;
        std::uint64_t done, total;
        const char* expected;
    };
    const example examples[] = {
        {state_word::updating, "Fetching the game's files", 1048576, 5242880,
         R"({"t":"state","state":"updating","doing":"Fetching the game's files","done":1048576,"total":5242880})"},
        {state_word::checking, "Looking for updates", 0, 0,
         R"({"t":"state","state":"checking","doing":"Looking for updates","done":0,"total":0})"},
        {state_word::ready, "Ready to play", 1, 1,
         R"({"t":"state","state":"ready","doing":"Ready to play","done":1,"total":1})"},
        {state_word::offline, "x", 0, UINT64_MAX,
         R"({"t":"state","state":"offline","doing":"x","done":0,"total":18446744073709551615})"},
        {state_word::failed, "\"\\\n", UINT64_MAX, 0,
         R"({"t":"state","state":"failed","doing":"\"\\ ","done":18446744073709551615,"total":0})"},
        // The doing text is UTF-8 and arrives in the message as UTF-16.
        {state_word::updating, "Caf\xC3\xA9 \xE2\x9C\x93", 2, 3,
         "{\"t\":\"state\",\"state\":\"updating\",\"doing\":\"Caf\xC3\xA9 "
         "\xE2\x9C\x93\",\"done\":2,\"total\":3}"},
    };
    for (const example& e : examples) {
        EXPECT_EQ(utf8(state_message({e.state, e.doing, e.done, e.total})), e.expected);
    }
}

TEST(PageMessages, PostStateHandsOneStateMessageToTheSink) {
    std::vector<std::u16string> posted;
    page_message_sink sink = [&](std::u16string message) { posted.push_back(std::move(message)); };
    post_state(sink, state_word::failed, "The world could not be reached.", 0, 0);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(
        utf8(posted[0]),
        R"({"t":"state","state":"failed","doing":"The world could not be reached.","done":0,"total":0})");
    post_state(page_message_sink{}, state_word::ready, "nobody listens", 1, 1);  // must not throw

    // A question the run ends on comes last, and only when there is one.
    post_state(sink, state_word::offline, "Your network's proxy asks for a user name and password.", 0, 0,
               ask_proxy_login);
    post_state(sink, state_word::failed, "An update of 1.2 GB is ready.", 0, 1288490189, ask_metered_update);
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(
        utf8(posted[1]),
        R"({"t":"state","state":"offline","doing":"Your network's proxy asks for a user name and password.","done":0,"total":0,"ask":"login"})");
    EXPECT_EQ(
        utf8(posted[2]),
        R"({"t":"state","state":"failed","doing":"An update of 1.2 GB is ready.","done":0,"total":1288490189,"ask":"metered"})");
}

TEST(PageMessages, HelloBuildOptionsAndStatusTexts) {
    EXPECT_EQ(utf8(hello_message()), R"({"t":"hello","launcher":"1.0.0-alpha.1+1692"})");

    EXPECT_EQ(utf8(build_message("0.3.1")), R"({"t":"build","build":"0.3.1"})");
    EXPECT_EQ(utf8(build_message("")), R"({"t":"build","build":""})");
    EXPECT_EQ(utf8(build_message("1.0 \"beta\"\\")), R"({"t":"build","build":"1.0 \"beta\"\\"})");

    const std::array<std::pair<std::string, std::string>, 5> options = {{
        {"window_mode", "windowed"},
        {"resolution", "auto"},
        {"renderer", "auto"},
        {"view_picture", "3d"},
        {"save_password", "0"},
    }};
    EXPECT_EQ(
        utf8(options_message(options)),
        R"({"t":"options","window_mode":"windowed","resolution":"auto","renderer":"auto","view_picture":"3d","save_password":"0"})");
    const std::array<std::pair<std::string, std::string>, 2> odd_values = {{
        {"window_mode", "a\"b"},
        {"resolution", "x\ty\\"},
    }};
    EXPECT_EQ(utf8(options_message(odd_values)),
              R"({"t":"options","window_mode":"a\"b","resolution":"x y\\"})");

    EXPECT_EQ(utf8(status_message(R"({"ok":true,"online":12,"uptime_s":86400})")),
              R"({"t":"status","status":{"ok":true,"online":12,"uptime_s":86400}})");
    for (const char* refused : {"", "[1]", " {}", "null", "{"}) {
        EXPECT_EQ(utf8(status_message(refused)), R"({"t":"status","status":null})") << refused;
    }
}

TEST(PageMessages, NotesBodyIsInsertedUntouchedOrNotAtAll) {
    const std::string body =
        "[{\"title\":\"First light\",\"items\":[\"A new forest\",\"Faster \\\"start\\\"\"]}]";
    EXPECT_EQ(utf8(notes_message(body)), "{\"t\":\"notes\",\"notes\":" + body + "}");
    // Spacing and line ends inside the body stay as the site sent them.
    EXPECT_EQ(utf8(notes_message("[\n 1 ]")), "{\"t\":\"notes\",\"notes\":[\n 1 ]}");
    for (const char* refused : {"", " [1]", "{}", "\xEF\xBB\xBF[]"}) {
        EXPECT_TRUE(notes_message(refused).empty()) << refused;
    }
}

// A body is passed on only as one whole JSON value of the kind expected, so text from the network
// can never close the message's member and add members of its own.
TEST(PageMessages, OnlyWellFormedBodiesOfTheKindExpectedArePassedOn) {
    const std::string refused_notes[] = {
        R"([],"t":"state","state":"ready","doing":"x","done":1,"total":1)",
        R"(["t":"state","state":"ready","doing":"x","done":1,"total":1])",  // an array holding a member
        "[1,]",
        "[\"open",
        "[1] [2]",
        "[\"a\tb\"]",  // a raw control byte inside a string
        std::string("[\"a\0b\"]", 7),
    };
    for (const std::string& body : refused_notes) EXPECT_TRUE(notes_message(body).empty()) << body;
    const std::string refused_status[] = {
        R"({"ok":true},"t":"state","state":"ready","doing":"x","done":1,"total":1)",
        R"({"ok":true,"online":)",
        "{}}",
        R"({"a":"\u0022})",
    };
    for (const std::string& body : refused_status)
        EXPECT_EQ(utf8(status_message(body)), R"({"t":"status","status":null})") << body;

    // Good bodies keep every byte as they came, escapes and spacing included.
    for (const std::string body : {"[ ]", "[\n\t{\"title\":\"a\\\"b\",\"items\":[\"\\u0000\"]}\r\n]"})
        EXPECT_EQ(utf8(notes_message(body)), "{\"t\":\"notes\",\"notes\":" + body + "}") << body;
    const std::string status = "{ \"ok\" : true, \"motd\":\"caf\xC3\xA9 \\\"\\n\" }\n";
    EXPECT_EQ(utf8(status_message(status)), "{\"t\":\"status\",\"status\":" + status + "}");
}

}  // namespace
