/*
 * Turns fetch_body's yes or no into a road_end, read from the failure just noted.
 */
#include "launcher/updater/ranged_fetch.h"

road_end fetch_span(const std::string& url, std::uint64_t first, std::uint64_t last, std::uint64_t most_bytes,
                    const body_handler& take) {
    if (fetch_body(url, first, last, most_bytes, take)) return road_end::done;
    return failed_road();
}
