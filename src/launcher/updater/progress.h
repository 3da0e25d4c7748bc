#pragma once
// The sync's own reports: a step's text, with the job's byte counts as they stand.

#include "common/http.h"

inline void report_step(progress_record& progress, const char* doing) {
    progress.doing = doing;
    if (progress.callback) {
        progress.callback(doing, progress.done, progress.total);
    }
}
