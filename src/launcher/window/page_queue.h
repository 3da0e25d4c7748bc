#pragma once
// The hand-over of page messages from any thread to the window thread. The window message that
// follows a push is only a wake-up: what the window acts on is what this queue holds, never a
// window message's parameters, which any process on the desktop can post.

#include <deque>
#include <mutex>
#include <optional>
#include <string>

struct queued_page_message {
    // true: show the page the newest state and notes as the window has them when it gets here,
    // without recording them again; `text` is then empty.
    bool replay = false;
    std::u16string text;
};

class page_queue {
public:
    void push(queued_page_message entry);
    // The oldest entry, or nothing when the queue is empty.
    std::optional<queued_page_message> pop();

private:
    std::mutex lock_;
    std::deque<queued_page_message> entries_;
};
