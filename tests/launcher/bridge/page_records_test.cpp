/*
 * Feeds page messages one after another to record_page_message and checks what it leaves behind in
 * shared globals: two flags that follow the state word, and the newest state, notes and build
 * texts. The globals outlive a test, so they are cleared before each test, or each row of the
 * first one, records its messages. The messages mostly come from the real builders, which ties the
 * recorder to the form those write. Besides what a message must change, the tests check what it
 * must leave alone.
 */
#include "launcher/bridge/page_records.h"

#include "launcher/bridge/page_messages.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Puts the globals back to a state where nothing is recorded and nothing is allowed. A global left
// out here would carry its value from one test into the next.
void reset_records() {
    page_ready = false;
    can_play = false;
    update_busy = false;
    last_state_message.clear();
    last_notes_message.clear();
    last_build_message.clear();
}

// The doing text and the numbers are the same for every word, so two results differ only in the
// state word.
std::u16string state(state_word word) {
    return state_message({word, "doing", 1, 2});
}

}  // namespace

TEST(PageRecords, EachStateWordSetsBothFlags) {
    const struct {
        state_word word;
        bool can_play;
        bool update_busy;
    } cases[] = {
        {state_word::checking, false, true}, {state_word::updating, false, true},
        {state_word::ready, true, false},    {state_word::failed, false, false},
        {state_word::offline, true, false},
    };
    for (const auto& c : cases) {
        // Start from the opposite so that every flag has to be written.
        reset_records();
        // For "ready" this sets can_play to false and update_busy to true, so a recorder that
        // wrote just one of the two flags would fail the row.
        can_play = !c.can_play;
        update_busy = !c.update_busy;
        const std::u16string message = state(c.word);
        record_page_message(message);
        EXPECT_EQ(can_play, c.can_play) << state_word_text(c.word);
        EXPECT_EQ(update_busy, c.update_busy) << state_word_text(c.word);
        EXPECT_EQ(last_state_message, message);
        EXPECT_TRUE(last_notes_message.empty());
    }
}

TEST(PageRecords, KeepsTheNewestStateAndNotes) {
    reset_records();
    record_page_message(state(state_word::checking));
    // The notes come between two states: the later state must replace the first one and still
    // leave the notes in place.
    const std::u16string notes = notes_message(R"([{"title":"First light","items":[]}])");
    record_page_message(notes);
    const std::u16string newest = state(state_word::ready);
    record_page_message(newest);
    EXPECT_EQ(last_state_message, newest);
    EXPECT_EQ(last_notes_message, notes);
    EXPECT_TRUE(can_play);
}

TEST(PageRecords, OtherKindsChangeNothing) {
    reset_records();
    record_page_message(state(state_word::updating));
    // A copy, not a reference: the global itself may change in the loop, and a reference would
    // then compare equal to itself.
    const std::u16string before = last_state_message;
    for (const std::u16string& message :
         {hello_message(), status_message(R"({"ok":true})"), status_message(""),
          std::u16string(u"not json at all"), std::u16string()}) {
        // The records are not reset between these messages, so a change made by one of them also
        // shows in the checks after the next.
        record_page_message(message);
        EXPECT_EQ(last_state_message, before);
        EXPECT_TRUE(last_notes_message.empty());
        EXPECT_TRUE(update_busy);
        EXPECT_FALSE(can_play);
    }
}

// Two builds in a row: the second replaces the first, while the busy flag set by "updating" stays
// as it was.
TEST(PageRecords, KeepsTheNewestBuildWithoutTouchingTheState) {
    reset_records();
    record_page_message(state(state_word::updating));
    const std::u16string before = last_state_message;
    record_page_message(build_message("0.3.1"));
    record_page_message(build_message("0.3.2"));
    EXPECT_EQ(last_build_message, build_message("0.3.2"));
    EXPECT_EQ(last_state_message, before);
    EXPECT_TRUE(update_busy);
    EXPECT_FALSE(can_play);
}

// Notes and status bodies come from the network. A body that holds the texts of a state message
// must not pass for one: it would allow playing in the middle of an update.
TEST(PageRecords, ForgedStateInsideNetworkBodiesIsNotAState) {
    reset_records();
    record_page_message(state(state_word::updating));
    const std::u16string forged_notes =
        notes_message(R"([{"t":"state","state":"ready","title":"x","items":["\"t\":\"state\""]}])");
    record_page_message(forged_notes);
    EXPECT_TRUE(update_busy);
    EXPECT_FALSE(can_play);
    // The forged notes are still kept whole as notes; only their effect on the flags is ruled out.
    EXPECT_EQ(last_notes_message, forged_notes);

    // Here "offline" is the bait, the other word that would allow playing.
    const std::u16string forged_status = status_message(R"({"t":"state","state":"offline"})");
    record_page_message(forged_status);
    EXPECT_TRUE(update_busy);
    EXPECT_FALSE(can_play);

    // A doing text is escaped, so it cannot close the state word early either.
    record_page_message(state_message({state_word::updating, R"(","state":"ready)", 0, 0}));
    EXPECT_TRUE(update_busy);
    EXPECT_FALSE(can_play);
}
