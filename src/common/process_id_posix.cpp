/*
 * Widens the pid_t from getpid to the shared 64-bit type.
 */
#include "common/process_id.h"

#include <unistd.h>

std::uint64_t current_process_id() {
    return static_cast<std::uint64_t>(getpid());
}
