#pragma once
// The one way the bytes of a game file or of the pictures pack are asked for, by a range or whole:
// the chunk road's runs, the pack's head and runs of sheets, a resumed and a whole download all go
// through fetch_span, so a rule for busy servers and the outcome word are the same for all.

#include "common/http.h"
#include "launcher/updater/road_end.h"

#include <cstdint>
#include <string>

// fetch_body's request (the whole resource when `first` is 0 and `last` unknown_size), its failure
// told as the road's word: try_again for a busy server or a break, give_up for an answer the road
// cannot use (200 for a range, another status, a piece refused); last_failure says why.
road_end fetch_span(const std::string& url, std::uint64_t first, std::uint64_t last, std::uint64_t most_bytes,
                    const body_handler& take);
