#pragma once
// The calling process's id, as the system gives it.

#include <cstdint>

std::uint64_t current_process_id();
