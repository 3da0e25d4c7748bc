#pragma once
// The update run's rule for a busy server: a request that failed in a way a later try may not
// meet (429, 500-504, a transfer that broke off or stalled) is asked again after a wait that
// grows, or as long as the server asked if that is longer, with a random share added so that many
// launchers turned away at once do not all come back at once, for a few attempts per request and a
// bounded time per run. A failure for good (a missing file, a digest mismatch, a body larger than
// allowed) is never asked again. Once the run's time for waiting is spent, no request of the run
// goes out any more: a server still busy then is not asked without a pause.

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>

struct retry_figures {
    std::uint32_t attempts = 8;                      // per request, the first one included
    std::uint32_t first_wait_ms = 1'000;             // before the second attempt
    std::uint32_t growth = 2;                        // each wait is this many times the one before
    std::uint32_t jitter_percent = 30;               // up to this share of a wait is added at random
    std::uint32_t longest_wait_ms = 30'000;          // no grown wait is longer
    std::uint32_t longest_retry_after_ms = 120'000;  // a server's Retry-After is honoured up to this
    std::uint64_t run_budget_ms = 30 * 60'000;       // every wait of one run together
    std::uint64_t manifest_budget_ms = 2 * 60'000;   // every wait before the run has its manifest
    std::uint32_t seed = 0;                          // of the random shares; 0: one of this process's
    // Another site follows this one (0: none does): a request that could not reach the site at all,
    // or still fails after this many attempts or this much waiting, leaves the site for the run.
    std::uint32_t leave_after_attempts = 0;
    std::uint32_t leave_after_ms = 0;
};

// The figures while the run has no manifest yet: the page shows "checking", where the installed
// game cannot be started, so no wait is longer than a grown one whatever the server asks, and all
// of them fit a short budget; then the run ends and the player may play.
retry_figures before_manifest(retry_figures figures);

// A seed that differs between processes started in the same instant (their ids) and between
// rules made one after the other in one process (the clock's finest tick).
std::uint32_t process_seed();

// The mix behind process_seed, apart for its test.
std::uint32_t mixed_seed(std::uint64_t process_id, std::uint64_t clock_ticks);

// Waits `wait_ms` before the next attempt, saying why in `words` ("The update server is busy,
// trying again in 20 s"). The launcher's window sleeps, the run without a page keeps its window
// answering, torvale-sync prints the words, tests only count.
using retry_waiter = std::function<void(std::uint32_t wait_ms, const std::string& words)>;

// What the player is told while a wait lasts: its length in whole seconds, rounded up.
std::string busy_words(std::uint32_t wait_ms);

// One run's retries: the budget is shared by every request of the run.
class retry_rule {
public:
    // Without a waiter nobody could be told of a wait: every request is asked once.
    retry_rule(retry_figures figures, retry_waiter wait);

    // Calls `attempt` until it succeeds, fails for good, or the request's attempts or the run's
    // budget are spent; its result is the last attempt's, with that attempt's last_failure.
    // `what` names the request in the log. Once the budget has been spent, `attempt` is not called
    // at all: false, with the reason "the run's time for waiting is spent".
    bool run(std::string_view what, const std::function<bool()>& attempt);

    std::uint64_t waited_ms() const { return waited_ms_; }

    // A request left the site (see leave_after_attempts): from then on no request is asked of it,
    // and run() answers false with the reason that made it leave.
    bool site_left() const { return left_; }

private:
    // The wait before attempt number `made` + 1; 0 when there is to be none.
    std::uint32_t next_wait(std::uint32_t made);
    // Whether the failed attempt number `made`, after `waited` ms of this request's waits and with
    // `wait` to come, leaves the site.
    bool leaves_site(std::uint32_t made, std::uint64_t waited, std::uint32_t wait) const;
    bool leave_site(std::string_view what);  // false, with the reason noted

    retry_figures figures_;
    retry_waiter wait_;
    std::minstd_rand random_;
    std::uint64_t waited_ms_ = 0;
    bool spent_ = false;  // a request found no time left to wait: the run asks nothing more
    bool left_ = false;   // a request left the site for the next one
    std::string left_why_;
};

// The rule of a caller that runs no update run: every request is asked once.
retry_rule& single_attempt();
