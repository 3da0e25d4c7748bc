/*
 * Sets when a request to one site gives way to the next, and logs the switch.
 */
#include "launcher/updater/site_list.h"

#include "common/log.h"

retry_figures site_figures(retry_figures figures, bool another_follows) {
    if (!another_follows) return figures;
    // The other figures stay as the caller passed them.
    figures.leave_after_attempts = attempts_before_next_site;
    figures.leave_after_ms = wait_before_next_site_ms;
    return figures;
}

void log_site_switch(const std::string& from, const std::string& to, const std::string& why) {
    log_line("update: leaving " + address_for_log(from) + " for " + address_for_log(to) + ": " + why);
}
