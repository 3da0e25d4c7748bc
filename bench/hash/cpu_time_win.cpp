/*
 * Adds kernel and user time from GetProcessTimes, each a count of 100 ns units split over two
 * 32-bit halves: 25,000,000 becomes 2.5 s.
 */
#include "cpu_time.h"

#include <windows.h>

double process_cpu_seconds() {
    FILETIME created{}, exited{}, kernel{}, user{};
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto seconds = [](const FILETIME& t) {
        return static_cast<double>(static_cast<unsigned long long>(t.dwHighDateTime) << 32 |
                                   t.dwLowDateTime) /
               1e7;
    };
    return seconds(kernel) + seconds(user);
}
