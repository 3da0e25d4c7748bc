#pragma once
// SHA-256 of a stream, digested on a thread of its own. A download receives and writes on one
// core; digesting on the same core costs about as long again, so the bytes are copied into a few
// fixed buffers and digested on the other core while the next ones arrive.

#include "common/sha256.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class sha256_alongside {
public:
    sha256_alongside();
    // Waits for the thread to end (it digests what it still holds first).
    ~sha256_alongside();
    sha256_alongside(const sha256_alongside&) = delete;
    sha256_alongside& operator=(const sha256_alongside&) = delete;

    // Copies the bytes in. Returns once they are in a buffer, waiting only when every buffer is
    // still queued for digesting.
    void update(const void* data, std::size_t size);

    // The digest text of every byte handed over (as finish_hex); waits for the thread. Once only.
    std::string finish_hex();

    // Bytes per buffer and buffers: a stream no longer than one buffer never starts the thread,
    // since starting one costs more than digesting that much.
    static constexpr std::size_t buffer_size = std::size_t{1} << 19;
    static constexpr std::size_t buffer_count = 4;

private:
    void hand_over();  // the full buffer being filled goes to the thread
    void digest_queued();
    void stop();

    sha256_hasher hasher_;  // fed only by the thread while it runs, by the caller otherwise
    std::unique_ptr<unsigned char[]> buffers_;
    std::size_t filling_ = 0;  // the buffer update writes into
    std::size_t used_ = 0;     // its bytes so far
    bool inline_ = false;      // no thread could be had: update digests as it goes

    std::mutex mutex_;
    std::condition_variable queued_changed_;
    std::size_t queued_ = 0;  // full buffers the thread has not finished, oldest at filling_ - queued_
    std::size_t sizes_[buffer_count] = {};
    bool closing_ = false;
    std::thread thread_;
};
