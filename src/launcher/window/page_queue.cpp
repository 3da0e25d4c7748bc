#include "launcher/window/page_queue.h"

#include <utility>

void page_queue::push(std::u16string message) {
    const std::lock_guard<std::mutex> hold(lock_);
    messages_.push_back(std::move(message));
}

std::optional<std::u16string> page_queue::pop() {
    const std::lock_guard<std::mutex> hold(lock_);
    if (messages_.empty()) return std::nullopt;
    std::u16string message = std::move(messages_.front());
    messages_.pop_front();
    return message;
}
