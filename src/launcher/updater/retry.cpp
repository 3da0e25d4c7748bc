#include "launcher/updater/retry.h"

#include "common/failure.h"
#include "common/http_request.h"
#include "common/log.h"

#include <algorithm>

namespace {

std::uint32_t seed_of(const retry_figures& figures) {
    return figures.seed != 0 ? figures.seed : tick_count() | 1;
}

}  // namespace

std::string busy_words(std::uint32_t wait_ms) {
    const std::uint32_t seconds = wait_ms / 1000 + (wait_ms % 1000 != 0 ? 1 : 0);
    return "The update server is busy, trying again in " + std::to_string(seconds) + " s";
}

retry_rule::retry_rule(retry_figures figures, retry_waiter wait)
    : figures_(figures), wait_(std::move(wait)), random_(seed_of(figures)) {
    if (!wait_) figures_.attempts = 1;
}

std::uint32_t retry_rule::next_wait(std::uint32_t made) {
    std::uint64_t grown = figures_.first_wait_ms;
    for (std::uint32_t i = 1; i < made && grown < figures_.longest_wait_ms; ++i) grown *= figures_.growth;
    std::uint64_t wait = std::min<std::uint64_t>(grown, figures_.longest_wait_ms);
    const std::uint32_t jitter = std::min<std::uint32_t>(figures_.jitter_percent, 100);
    if (jitter > 0 && wait > 0) {
        const std::uint64_t share = wait * jitter / 100;
        wait -= std::uniform_int_distribution<std::uint64_t>(0, share)(random_);
    }
    // The server knows best how long it will be busy; a wait longer than the cap is its mistake.
    if (const auto asked = last_retry_after())
        wait = std::min<std::uint64_t>(std::uint64_t{*asked} * 1000, figures_.longest_retry_after_ms);
    const std::uint64_t left = figures_.run_budget_ms - std::min(figures_.run_budget_ms, waited_ms_);
    return static_cast<std::uint32_t>(std::min(wait, left));
}

bool retry_rule::run(std::string_view what, const std::function<bool()>& attempt) {
    for (std::uint32_t made = 1;; ++made) {
        if (attempt()) return true;
        if (!last_failure_transient()) return false;
        if (made >= figures_.attempts) {
            if (figures_.attempts > 1)
                log_line("update: " + std::string(what) + ": given up after " + std::to_string(made) +
                         " attempts: " + last_failure());
            return false;
        }
        const std::uint32_t wait = next_wait(made);
        if (wait == 0 && figures_.run_budget_ms <= waited_ms_) {
            log_line("update: " + std::string(what) +
                     ": the run's time for waiting is spent: " + last_failure());
            return false;
        }
        log_line("update: " + std::string(what) + " failed: " + last_failure() + "; trying again in " +
                 std::to_string(wait) + " ms (attempt " + std::to_string(made + 1) + " of " +
                 std::to_string(figures_.attempts) + ")");
        waited_ms_ += wait;
        wait_(wait, busy_words(wait));
    }
}

retry_rule& single_attempt() {
    thread_local retry_rule once({}, {});
    return once;
}
