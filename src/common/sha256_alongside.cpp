/*
 * Copies a stream into a ring of buffers that a second thread digests in order. update fills the
 * buffer at filling_, and hand_over queues it and waits until the next one is free. The mutex
 * guards the queue's counters, while the digesting itself runs unlocked. finish_hex joins the
 * thread before it digests the last, partly filled buffer.
 */
#include "common/sha256_alongside.h"

#include <algorithm>
#include <cstring>
#include <system_error>

sha256_alongside::sha256_alongside() = default;

sha256_alongside::~sha256_alongside() {
    stop();
}

void sha256_alongside::update(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (inline_) {
        hasher_.update(bytes, size);
        return;
    }
    if (!buffers_) buffers_ = std::make_unique<unsigned char[]>(buffer_size * buffer_count);
    while (size > 0) {
        const std::size_t taken = std::min(size, buffer_size - used_);
        std::memcpy(buffers_.get() + filling_ * buffer_size + used_, bytes, taken);
        used_ += taken;
        bytes += taken;
        size -= taken;
        if (used_ == buffer_size) hand_over();
        if (inline_) {
            // The thread could not be started during hand_over, which digested the buffer itself;
            // the rest of this call's bytes must follow directly.
            hasher_.update(bytes, size);
            return;
        }
    }
}

void sha256_alongside::hand_over() {
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { digest_queued(); });
        } catch (const std::system_error&) {
            // No second thread: this one digests what it holds and, from now on, as it goes.
            hasher_.update(buffers_.get() + filling_ * buffer_size, used_);
            used_ = 0;
            inline_ = true;
            return;
        }
    }
    std::unique_lock<std::mutex> lock(mutex_);
    sizes_[filling_] = used_;
    ++queued_;
    queued_changed_.notify_all();
    filling_ = (filling_ + 1) % buffer_count;
    used_ = 0;
    // With all buffers queued, the one at filling_ is the oldest and may still be being read, so
    // it must not be overwritten yet.
    queued_changed_.wait(lock, [this] { return queued_ < buffer_count; });
}

void sha256_alongside::digest_queued() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        queued_changed_.wait(lock, [this] { return queued_ > 0 || closing_; });
        // Closing alone does not end the loop: the thread leaves once the queue is empty too.
        if (queued_ == 0) return;
        // With filling_ 1 and two buffers queued, (1 + 4 - 2) % 4 = 3: buffer 3 is digested first,
        // then 0.
        const std::size_t oldest = (filling_ + buffer_count - queued_) % buffer_count;
        const std::size_t size = sizes_[oldest];
        lock.unlock();
        hasher_.update(buffers_.get() + oldest * buffer_size, size);
        lock.lock();
        // Counted down after digesting, so the buffer stays reserved while it is read without the
        // lock.
        --queued_;
        queued_changed_.notify_all();
    }
}

void sha256_alongside::stop() {
    // Makes a second call harmless, as when the destructor runs after finish_hex.
    if (!thread_.joinable()) return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        queued_changed_.notify_all();
    }
    thread_.join();
}

std::string sha256_alongside::finish_hex() {
    // The thread digests everything queued before it ends, so the bytes stay in order.
    stop();
    if (used_ > 0) hasher_.update(buffers_.get() + filling_ * buffer_size, used_);
    used_ = 0;
    return ::finish_hex(hasher_);
}
