/*
 * A mutex-guarded first-in, first-out queue whose pop returns at once instead of waiting.
 */
#include "launcher/window/page_queue.h"

#include <utility>

void page_queue::push(queued_page_message entry) {
    const std::lock_guard<std::mutex> hold(lock_);
    entries_.push_back(std::move(entry));
}

std::optional<queued_page_message> page_queue::pop() {
    const std::lock_guard<std::mutex> hold(lock_);
    // Checked under the lock that covers the removal, so no other pop can empty the queue in
    // between.
    if (entries_.empty()) return std::nullopt;
    queued_page_message entry = std::move(entries_.front());
    entries_.pop_front();
    return entry;
}
