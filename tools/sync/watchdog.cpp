#include "watchdog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

void start_watchdog(std::uint64_t seconds, int exit_code) {
    std::thread([seconds, exit_code]() noexcept {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        std::fprintf(stderr, "torvale-sync: the run took longer than --timeout=%llu seconds; stopped\n",
                     static_cast<unsigned long long>(seconds));
        std::fflush(stderr);
        std::fflush(stdout);
        // Mid-run: no destructor may run under the run's feet; the folder lock goes with the process.
        std::_Exit(exit_code);
    }).detach();
}
