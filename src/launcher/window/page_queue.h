#pragma once
// The hand-over of page messages from any thread to the window thread. The window message that
// follows a push only says "look": what the window acts on is what this queue holds, never a
// window message's parameters, which any process on the desktop can post.

#include <deque>
#include <mutex>
#include <optional>
#include <string>

class page_queue {
public:
    void push(std::u16string message);
    // The oldest message, or nothing when the queue is empty.
    std::optional<std::u16string> pop();

private:
    std::mutex lock_;
    std::deque<std::u16string> messages_;
};
