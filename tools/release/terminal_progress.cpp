#include "release/terminal_progress.h"

#include <cstdio>

namespace {

constexpr auto quiet_time = std::chrono::seconds(1);
constexpr auto redraw_interval = std::chrono::milliseconds(250);

std::string amount(std::uint64_t bytes) {
    const char* units[] = {"bytes", "kB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    while (value >= 1000 && unit + 1 < std::size(units)) {
        value /= 1000;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, units[unit]);
    return text;
}

}  // namespace

std::string progress_text(std::uint64_t done, std::uint64_t total) {
    const std::uint64_t percent = total == 0 ? 100 : (done >= total ? 100 : done * 100 / total);
    return amount(done) + " of " + amount(total) + " digested (" + std::to_string(percent) + "%)";
}

terminal_progress::terminal_progress()
    : enabled_(stderr_is_terminal()), started_(std::chrono::steady_clock::now()), last_drawn_(started_) {}

void terminal_progress::show(std::uint64_t done, std::uint64_t total) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - started_ < quiet_time || (drawn_ && now - last_drawn_ < redraw_interval && done < total))
        return;
    // Padded, so a shorter line covers the end of the longer one before it.
    std::fprintf(stderr, "\rtorvale-release: %-48s", progress_text(done, total).c_str());
    std::fflush(stderr);
    drawn_ = true;
    last_drawn_ = now;
}

void terminal_progress::finish() {
    if (drawn_) std::fputc('\n', stderr);
    drawn_ = false;
}
