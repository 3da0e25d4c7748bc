#include "launcher/window/window_records.h"

#include "launcher/bridge/page_message_kind.h"

window_records& window_state() {
    static window_records records;
    return records;
}

void record_page_message(window_records& records, std::u16string_view message) {
    const page_message_class reading = classify_page_message(message);
    switch (reading.kind) {
    case page_message_kind::state:
        records.last_state_message = message;
        records.can_play = reading.can_play;
        records.update_busy = reading.update_busy;
        break;
    case page_message_kind::notes:
        records.last_notes_message = message;
        break;
    case page_message_kind::build:
        // A run says the release's version once; a page that was not ready for it would show none.
        records.last_build_message = message;
        break;
    case page_message_kind::other:
        break;
    }
}
