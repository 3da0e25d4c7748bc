#pragma once
// A connection the player pays for by the byte (a phone's hotspot, a metered Wi-Fi): Windows says so
// in its connection cost. A large update then waits for the player's word instead of starting.

#include <cstdint>

// An update larger than this waits on a metered connection.
inline constexpr std::uint64_t metered_update_limit = 50'000'000;

// Whether a connection cost (NLM_CONNECTION_COST flags) is metered: anything but unrestricted or
// unknown.
bool is_metered(std::uint32_t cost);

// The cost of the connection the launcher is on now; 0 (unknown) where nothing says (Wine, another
// system, a failed reading).
std::uint32_t read_connection_cost();
