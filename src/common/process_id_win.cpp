/*
 * Widens the 32-bit DWORD from Windows to the shared 64-bit type.
 */
#include "common/process_id.h"

#include <windows.h>

std::uint64_t current_process_id() {
    return GetCurrentProcessId();
}
