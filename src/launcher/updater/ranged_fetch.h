#pragma once
// The one way a game file's bytes are asked for, by a range or whole: every request of the chunk
// road and of a resumed download goes through fetch_run, so a rule for busy servers wraps them all.

#include "common/http.h"

#include <cstdint>
#include <string>

enum class fetch_outcome {
    taken,    // the body arrived whole and every piece was taken
    busy,     // the server was busy or the transfer broke off: what was proven stays worth keeping
    surprise  // an answer the road cannot use (200 for a range, another status, a piece refused)
};

// fetch_body's request (the whole resource when `first` is 0 and `last` unknown_size), with its
// failure sorted by what the caller should do next; last_failure says why.
fetch_outcome fetch_run(const std::string& url, std::uint64_t first, std::uint64_t last,
                        std::uint64_t most_bytes, const body_handler& take);
