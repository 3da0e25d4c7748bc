#pragma once
// The progress a job reported, as the tests look at it.

#include "common/http.h"

#include <cstdint>
#include <string>
#include <vector>

struct progress_report {
    std::string doing;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};

// A progress_callback that appends every report to `reports`, which must outlive the job.
inline progress_callback record_into(std::vector<progress_report>& reports) {
    return [&reports](const char* doing, std::uint64_t done, std::uint64_t total) {
        reports.push_back({doing, done, total});
    };
}
