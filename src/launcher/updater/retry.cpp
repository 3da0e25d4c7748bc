#include "launcher/updater/retry.h"

#include "common/failure.h"
#include "common/log.h"
#include "common/process_id.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr char budget_spent[] = "the run's time for waiting is spent";

std::uint32_t seed_of(const retry_figures& figures) {
    return figures.seed != 0 ? figures.seed : process_seed();
}

// splitmix64's finaliser: every bit of the input moves about half the bits of the result, so ids
// and ticks that differ in their lowest bits give unrelated seeds.
std::uint64_t mix(std::uint64_t x) {
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

}  // namespace

std::uint32_t mixed_seed(std::uint64_t process_id, std::uint64_t clock_ticks) {
    const std::uint64_t mixed = mix(mix(process_id) ^ clock_ticks);
    // minstd_rand turns a seed that is a multiple of its modulus into 1: keep away from 0.
    return static_cast<std::uint32_t>(mixed % 2'147'483'646u) + 1;
}

std::uint32_t process_seed() {
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    return mixed_seed(current_process_id(), static_cast<std::uint64_t>(ticks));
}

retry_figures before_manifest(retry_figures figures) {
    figures.longest_retry_after_ms = std::min(figures.longest_retry_after_ms, figures.longest_wait_ms);
    figures.run_budget_ms = std::min(figures.run_budget_ms, figures.manifest_budget_ms);
    return figures;
}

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
    // The server knows best how long it will be busy, but never better than the grown wait; a
    // wait longer than the cap is its mistake.
    if (const auto asked = last_retry_after())
        wait = std::max(
            wait, std::min<std::uint64_t>(std::uint64_t{*asked} * 1000, figures_.longest_retry_after_ms));
    // Added, not taken off: every player told the same Retry-After waits at least that long, and
    // the players turned away in one second come back spread over the share.
    const std::uint32_t jitter = std::min<std::uint32_t>(figures_.jitter_percent, 100);
    if (jitter > 0 && wait > 0)
        wait += std::uniform_int_distribution<std::uint64_t>(0, wait * jitter / 100)(random_);
    const std::uint64_t left = figures_.run_budget_ms - std::min(figures_.run_budget_ms, waited_ms_);
    return static_cast<std::uint32_t>(std::min(wait, left));
}

bool retry_rule::run(std::string_view what, const std::function<bool()>& attempt) {
    // Once every moment of the budget has been waited, the request that wait was for has gone out:
    // the server was given all the time the run has, and is asked nothing more.
    if (left_) {
        clear_failure();
        note_unreachable_failure(left_why_);
        return false;
    }
    if (spent_ || (waited_ms_ > 0 && waited_ms_ >= figures_.run_budget_ms)) {
        clear_failure();
        note_transient_failure(budget_spent);
        return false;
    }
    std::uint64_t request_waited = 0;
    for (std::uint32_t made = 1;; ++made) {
        if (attempt()) return true;
        if (leaves_site(made, request_waited, 0)) return leave_site(what);
        if (!last_failure_transient()) return false;
        if (made >= figures_.attempts) {
            if (figures_.attempts > 1)
                log_line("update: " + std::string(what) + ": given up after " + std::to_string(made) +
                         " attempts: " + last_failure());
            return false;
        }
        const std::uint32_t wait = next_wait(made);
        if (leaves_site(made, request_waited, wait)) return leave_site(what);
        if (wait == 0 && figures_.run_budget_ms <= waited_ms_) {
            log_line("update: " + std::string(what) + ": " + budget_spent + ": " + last_failure() +
                     "; nothing more is asked in this run");
            spent_ = true;
            return false;
        }
        log_line("update: " + std::string(what) + " failed: " + last_failure() + "; trying again in " +
                 std::to_string(wait) + " ms (attempt " + std::to_string(made + 1) + " of " +
                 std::to_string(figures_.attempts) + ")");
        waited_ms_ += wait;
        request_waited += wait;
        wait_(wait, busy_words(wait));
    }
}

bool retry_rule::leaves_site(std::uint32_t made, std::uint64_t waited, std::uint32_t wait) const {
    if (figures_.leave_after_attempts == 0) return false;
    if (last_failure_unreachable()) return true;
    return last_failure_transient() &&
           (made >= figures_.leave_after_attempts || waited + wait > figures_.leave_after_ms);
}

bool retry_rule::leave_site(std::string_view what) {
    log_line("update: " + std::string(what) + " failed: " + last_failure() + "; leaving this site");
    left_ = true;
    left_why_ = "the site was left: " + last_failure();
    clear_failure();
    note_unreachable_failure(left_why_);
    return false;
}

retry_rule& single_attempt() {
    thread_local retry_rule once({}, {});
    return once;
}
