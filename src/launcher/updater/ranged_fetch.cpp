#include "launcher/updater/ranged_fetch.h"

#include "common/failure.h"

fetch_outcome fetch_run(const std::string& url, std::uint64_t first, std::uint64_t last,
                        std::uint64_t most_bytes, const body_handler& take) {
    if (fetch_body(url, first, last, most_bytes, take)) return fetch_outcome::taken;
    // A break or a busy answer may go well on the next try (the run's rule for busy servers decides
    // when); anything else the site says would be said again.
    return last_failure_transient() ? fetch_outcome::busy : fetch_outcome::surprise;
}
