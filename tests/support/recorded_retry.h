#pragma once
// The run's retry rule with its figures as shipped but no jitter, noting each wait instead of
// sleeping it: a test sees the waits a busy site caused, in moments.

#include "launcher/updater/retry.h"

#include <cstdint>
#include <string>
#include <vector>

struct recorded_retry {
    recorded_retry() = default;
    recorded_retry(const recorded_retry&) = delete;
    recorded_retry& operator=(const recorded_retry&) = delete;

    std::vector<std::uint32_t> waits;
    retry_rule rule{without_jitter(),
                    [this](std::uint32_t wait_ms, const std::string&) { waits.push_back(wait_ms); }};

private:
    static retry_figures without_jitter() {
        retry_figures figures;
        figures.jitter_percent = 0;
        return figures;
    }
};
