// The window's page records: what each page message changes of them, and what it must not.

#include "launcher/window/window_records.h"

#include "launcher/bridge/page_messages.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::u16string state(state_word word) {
    return state_message({word, "doing", 1, 2});
}

}  // namespace

TEST(WindowRecords, EachStateWordSetsBothFlags) {
    const struct {
        state_word word;
        bool can_play;
        bool update_busy;
    } cases[] = {
        {state_word::checking, false, true}, {state_word::updating, false, true},
        {state_word::ready, true, false},    {state_word::failed, false, false},
        {state_word::offline, true, false},
    };
    window_records records;
    for (const auto& c : cases) {
        // Start from the opposite so that every flag has to be written.
        records = window_records{};
        records.can_play = !c.can_play;
        records.update_busy = !c.update_busy;
        const std::u16string message = state(c.word);
        record_page_message(records, message);
        EXPECT_EQ(records.can_play, c.can_play) << state_word_text(c.word);
        EXPECT_EQ(records.update_busy, c.update_busy) << state_word_text(c.word);
        EXPECT_EQ(records.last_state_message, message);
        EXPECT_TRUE(records.last_notes_message.empty());
    }
}

TEST(WindowRecords, KeepsTheNewestStateAndNotes) {
    window_records records;
    record_page_message(records, state(state_word::checking));
    const std::u16string notes = notes_message(R"([{"title":"First light","items":[]}])");
    record_page_message(records, notes);
    const std::u16string newest = state(state_word::ready);
    record_page_message(records, newest);
    EXPECT_EQ(records.last_state_message, newest);
    EXPECT_EQ(records.last_notes_message, notes);
    EXPECT_TRUE(records.can_play);
}

TEST(WindowRecords, OtherKindsChangeNothing) {
    window_records records;
    record_page_message(records, state(state_word::updating));
    const std::u16string before = records.last_state_message;
    for (const std::u16string& message :
         {hello_message(), status_message(R"({"ok":true})"), status_message(""),
          std::u16string(u"not json at all"), std::u16string()}) {
        record_page_message(records, message);
        EXPECT_EQ(records.last_state_message, before);
        EXPECT_TRUE(records.last_notes_message.empty());
        EXPECT_TRUE(records.update_busy);
        EXPECT_FALSE(records.can_play);
    }
}

TEST(WindowRecords, KeepsTheNewestBuildWithoutTouchingTheState) {
    window_records records;
    record_page_message(records, state(state_word::updating));
    const std::u16string before = records.last_state_message;
    record_page_message(records, build_message("0.3.1"));
    record_page_message(records, build_message("0.3.2"));
    EXPECT_EQ(records.last_build_message, build_message("0.3.2"));
    EXPECT_EQ(records.last_state_message, before);
    EXPECT_TRUE(records.update_busy);
    EXPECT_FALSE(records.can_play);
}

// Notes and status bodies come from the network. A body that holds the texts of a state message
// must not pass for one: it would allow playing in the middle of an update.
TEST(WindowRecords, ForgedStateInsideNetworkBodiesIsNotAState) {
    window_records records;
    record_page_message(records, state(state_word::updating));
    const std::u16string forged_notes =
        notes_message(R"([{"t":"state","state":"ready","title":"x","items":["\"t\":\"state\""]}])");
    record_page_message(records, forged_notes);
    EXPECT_TRUE(records.update_busy);
    EXPECT_FALSE(records.can_play);
    EXPECT_EQ(records.last_notes_message, forged_notes);

    const std::u16string forged_status = status_message(R"({"t":"state","state":"offline"})");
    record_page_message(records, forged_status);
    EXPECT_TRUE(records.update_busy);
    EXPECT_FALSE(records.can_play);

    // A doing text is escaped, so it cannot close the state word early either.
    record_page_message(records, state_message({state_word::updating, R"(","state":"ready)", 0, 0}));
    EXPECT_TRUE(records.update_busy);
    EXPECT_FALSE(records.can_play);
}
