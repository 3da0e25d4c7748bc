#include "common/background_priority.h"

#include <unistd.h>

#include <sys/resource.h>
#include <sys/syscall.h>

namespace {

// linux/ioprio.h, which not every C library exposes: the idle class, for this thread only.
constexpr int ioprio_who_process = 1;
constexpr int ioprio_class_idle = 3;
constexpr int ioprio_class_shift = 13;

}  // namespace

void lower_this_thread_priority() {
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, thread, 19);
    ::syscall(SYS_ioprio_set, ioprio_who_process, static_cast<int>(thread),
              ioprio_class_idle << ioprio_class_shift);
}
