// Reading a page message from its beginning: its kind and what its state word allows.

#include "launcher/bridge/page_message_kind.h"

#include "launcher/bridge/page_messages.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// One row: a whole message text and the three answers the classifier must give for it. No row of
// the table expects both flags at once, since a word that allows playing is not one that means a
// busy update.
struct kind_case {
    const char* name;
    std::u16string message;
    page_message_kind kind;
    bool can_play;
    bool update_busy;
};

}  // namespace

// The flags may come only from a message that itself begins as a state message. The status row
// shows why: its text is {"t":"status","status":{"t":"state","state":"offline"}}, so a search for
// the state text anywhere in it would find "offline" and allow playing.
TEST(PageMessageKind, KindAndStateWordFromTheBeginningOnly) {
    const kind_case cases[] = {
        {"checking", state_message({state_word::checking, "x", 0, 0}), page_message_kind::state, false, true},
        {"updating", state_message({state_word::updating, "x", 1, 2}), page_message_kind::state, false, true},
        {"ready", state_message({state_word::ready, "x", 1, 1}), page_message_kind::state, true, false},
        {"offline", state_message({state_word::offline, "x", 0, 0}), page_message_kind::state, true, false},
        {"failed", state_message({state_word::failed, "x", 0, 0}), page_message_kind::state, false, false},
        // A word that only begins like one allows nothing.
        {"readyx", u"{\"t\":\"state\",\"state\":\"readyx\",\"doing\":\"\"}", page_message_kind::state, false,
         false},
        {"unclosed", u"{\"t\":\"state\",\"state\":\"ready", page_message_kind::state, false, false},
        // The doing text is escaped, so it cannot close the state word early.
        {"escaped doing", state_message({state_word::updating, R"(","state":"ready)", 0, 0}),
         page_message_kind::state, false, true},
        {"notes", notes_message(R"([{"t":"state","state":"ready","title":"x","items":[]}])"),
         page_message_kind::notes, false, false},
        {"build", build_message("0.3.1"), page_message_kind::build, false, false},
        {"status", status_message(R"({"t":"state","state":"offline"})"), page_message_kind::other, false,
         false},
        {"hello", hello_message(), page_message_kind::other, false, false},
        {"blank before", u" {\"t\":\"state\",\"state\":\"ready\"}", page_message_kind::other, false, false},
        {"empty", u"", page_message_kind::other, false, false},
    };
    for (const kind_case& c : cases) {
        // Puts the row's name on a failure, as the checks below are the same lines for each row.
        SCOPED_TRACE(c.name);
        // One call gives all three answers, so the rows of other kinds also prove that both flags
        // stay false without a state word.
        const page_message_class reading = classify_page_message(c.message);
        EXPECT_EQ(reading.kind, c.kind);
        EXPECT_EQ(reading.can_play, c.can_play);
        EXPECT_EQ(reading.update_busy, c.update_busy);
    }
}
