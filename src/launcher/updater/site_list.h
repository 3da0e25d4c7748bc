#pragma once
// The sites one update run may ask, in order: every one serves the same published folder, and
// whatever comes from any of them is proven by its digest and the manifest's signature alike. A
// run stays with a site until the site is plainly not serving this player (it cannot be reached,
// it stays busy, it is behind the player's release, or the network answers for it with a web
// page); then it asks the next for the rest of the run. The last site is asked as a lone site is.

#include "launcher/updater/retry.h"

#include <cstdint>
#include <string>

// A request to a site that another follows is given up after this many attempts, or once its
// waits would pass this long: the next site is likelier to answer than this one after a pause.
inline constexpr std::uint32_t attempts_before_next_site = 4;
inline constexpr std::uint32_t wait_before_next_site_ms = 15'000;

// The figures for the requests to a site; another_follows: the site may be left for the next.
retry_figures site_figures(retry_figures figures, bool another_follows);

// Says in the log that the run leaves `from` for `to`, and why.
void log_site_switch(const std::string& from, const std::string& to, const std::string& why);
