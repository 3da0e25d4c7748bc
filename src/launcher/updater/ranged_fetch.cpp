#include "launcher/updater/ranged_fetch.h"

#include "common/failure.h"

#include <string_view>

namespace {

// A break or a busy answer may go well on the next try; anything else the site says would be
// said again.
bool busy_reason(std::string_view reason) {
    return reason == "HTTP 503" || reason.starts_with("no answer") ||
           reason.starts_with("the transfer was slower");
}

}  // namespace

fetch_outcome fetch_run(const std::string& url, std::uint64_t first, std::uint64_t last,
                        std::uint64_t most_bytes, const body_handler& take) {
    if (fetch_body(url, first, last, most_bytes, take)) return fetch_outcome::taken;
    return busy_reason(last_failure()) ? fetch_outcome::busy : fetch_outcome::surprise;
}
