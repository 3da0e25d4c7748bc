#pragma once
// A changed file made from parts: the new file is written strictly in the plan's order, the parts
// the local copy holds copied from it and the rest fetched by byte ranges of the published file,
// neighbours in one request; every part with a digest is checked as it is read or arrives, and the
// whole file is proven at the end by its own digest. The chunk road and the pictures pack's rebuild
// both assemble this way.

#include "launcher/updater/chunk_plan.h"
#include "launcher/updater/road_end.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

class retry_rule;

// What one assembly did, for the log.
struct assembly_tally {
    std::size_t kept = 0;  // parts copied from the local copy
    std::size_t fetched = 0;
    std::uint64_t fetched_bytes = 0;  // of whole parts fetched
};

struct assembly_job {
    std::string url;                  // the published file
    std::string name;                 // as the log names it
    std::string_view sha256;          // the whole file's, which proves it
    std::filesystem::path local;      // the copy kept parts are read from
    std::filesystem::path temporary;  // where the file is written
    const chunk_plan& plan;
    retry_rule& range_retry;  // asks each request again, going on from the byte that did not arrive
};

// Writes the job's temporary after its plan until it is proven. When a request still breaks off,
// the temporary keeps the whole parts proven so far (try_again).
road_end assemble_file(const assembly_job& job, assembly_tally& tally);
