#pragma once
// The hand-over of page messages from any thread to the window thread. The window message that
// follows a push is only a wake-up: what the window acts on is what this queue holds, never a
// window message's parameters, which any process on the desktop can post.

#include <deque>
#include <mutex>
#include <optional>
#include <string>

struct queued_page_message {
    enum class kind {
        message,           // `text`: a page message to record and show
        replay,            // show the page the newest state and notes as the window has them when
                           // it gets here, without recording them again
        replace_launcher,  // the run has ended with a new launcher waiting, proven by `launcher_sha256`
    };
    kind what = kind::message;
    std::u16string text;
    std::string launcher_sha256;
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
