#include "launcher/updater/connection_cost.h"

namespace {

// NLM_CONNECTION_COST_UNKNOWN and _UNRESTRICTED: the platform's own values, read by the portable
// build too, for the tests.
constexpr std::uint32_t unknown_cost = 0x0;
constexpr std::uint32_t unrestricted = 0x1;

}  // namespace

bool is_metered(std::uint32_t cost) {
    // The state bits (congested, roaming, over or near a limit) come with a cost type; an
    // unrestricted one stays unrestricted, a fixed or variable one is metered whatever they say.
    return cost != unknown_cost && (cost & unrestricted) == 0;
}
