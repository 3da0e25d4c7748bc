#include "common/failure.h"

namespace {

thread_local std::string reason_on_this_thread;

}  // namespace

void clear_failure() {
    reason_on_this_thread.clear();
}

void note_failure(std::string reason) {
    if (reason_on_this_thread.empty()) reason_on_this_thread = std::move(reason);
}

const std::string& last_failure() {
    return reason_on_this_thread;
}
