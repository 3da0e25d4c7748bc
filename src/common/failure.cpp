/*
 * Keeps one failure record per thread, so threads never see each other's reasons. The note
 * functions build a whole record and hand it to `note`, and the last_ functions read the one that
 * stands. An operation must begin with clear_failure, or an earlier reason hides its own.
 */
#include "common/failure.h"

namespace {

struct failure_record {
    std::string reason;
    bool transient = false;
    std::uint32_t status = 0;
    std::optional<std::uint32_t> retry_after;
    bool unreachable = false;
};

thread_local failure_record on_this_thread;

// An empty reason marks the record as free, so a failure noted with empty words is dropped
// together with its flags.
void note(failure_record record) {
    if (on_this_thread.reason.empty() && !record.reason.empty()) on_this_thread = std::move(record);
}

}  // namespace

void clear_failure() {
    on_this_thread = failure_record{};
}

void note_failure(std::string reason) {
    note({std::move(reason), false, 0, std::nullopt});
}

void note_transient_failure(std::string reason) {
    note({std::move(reason), true, 0, std::nullopt});
}

void note_unreachable_failure(std::string reason, bool transient) {
    note({std::move(reason), transient, 0, std::nullopt, true});
}

void note_http_failure(std::uint32_t status, std::optional<std::uint32_t> retry_after_seconds) {
    // A Retry-After is kept only for these statuses: 503 with 120 stores 120, 404 with 120 stores
    // none.
    const bool busy = status == 429 || (status >= 500 && status <= 504);
    note({"HTTP " + std::to_string(status), busy, status, busy ? retry_after_seconds : std::nullopt});
}

const std::string& last_failure() {
    return on_this_thread.reason;
}

bool last_failure_transient() {
    return on_this_thread.transient;
}

bool last_failure_unreachable() {
    return on_this_thread.unreachable;
}

std::uint32_t last_failure_status() {
    return on_this_thread.status;
}

std::optional<std::uint32_t> last_retry_after() {
    return on_this_thread.retry_after;
}
