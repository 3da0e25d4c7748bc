#include "common/background_priority.h"

#include <windows.h>

void lower_this_thread_priority() {
    // Background mode lowers the thread's disk and memory priority as well as its processor time.
    SetThreadPriority(GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN);
}
