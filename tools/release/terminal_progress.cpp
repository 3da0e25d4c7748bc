/*
 * Turns byte counts and patch counts into one line of text and limits how often that line is
 * written. Both report methods go through draw, which drops reports until the quiet time since
 * construction has passed and then spaces them by the interval. drawn_ records that an unended
 * line stands on the terminal, so interrupt and finish know whether there is anything to clear or
 * end.
 */
#include "release/terminal_progress.h"

namespace {

constexpr auto default_quiet_time = std::chrono::seconds(1);
constexpr auto redraw_interval = std::chrono::milliseconds(250);
constexpr auto plain_line_interval = std::chrono::seconds(5);

// Units step by 1000, not 1024, and stop at TB: 1500000 is divided twice and gives "1.5 MB", while
// 999 stays "999 bytes" without a decimal.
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
    // A zero total counts as complete, which also avoids dividing by zero. The division rounds
    // down, so 999 of 1000 shows 99 and 100 appears only at the end.
    const std::uint64_t percent = total == 0 ? 100 : (done >= total ? 100 : done * 100 / total);
    return amount(done) + " of " + amount(total) + " digested (" + std::to_string(percent) + "%)";
}

std::string patch_progress_text(std::size_t started, std::size_t total, const std::string& name,
                                std::uint64_t size) {
    return "patches " + std::to_string(started) + "/" + std::to_string(total) + ": " + name + ", " +
           amount(size);
}

terminal_progress::terminal_progress()
    : terminal_progress(stderr, stderr_is_terminal(), default_quiet_time, plain_line_interval) {}

terminal_progress::terminal_progress(std::FILE* out, bool terminal, std::chrono::milliseconds quiet_time,
                                     std::chrono::milliseconds plain_interval)
    : out_(out), terminal_(terminal), quiet_time_(quiet_time),
      interval_(terminal ? std::chrono::milliseconds(redraw_interval) : plain_interval),
      started_(std::chrono::steady_clock::now()), last_drawn_(started_) {}

void terminal_progress::draw(const std::string& text, bool last) {
    const auto now = std::chrono::steady_clock::now();
    if (now - started_ < quiet_time_) return;
    // last_drawn_ equals started_ until something is drawn, so the first plain line needs only the
    // quiet time. By default it can come after 1 second, the next 5 seconds later.
    const bool due = now - last_drawn_ >= interval_ || (!terminal_ && last_drawn_ == started_);
    // On a terminal the final report and the first one after interrupt skip the interval; off a
    // terminal neither does.
    if (!due && !(terminal_ && (last || !drawn_))) return;
    if (terminal_)
        // Padded, so a shorter line covers the end of the longer one before it.
        std::fprintf(out_, "\rtorvale-release: %-60s", text.c_str());
    else
        std::fprintf(out_, "torvale-release: %s\n", text.c_str());
    std::fflush(out_);
    drawn_ = terminal_;
    last_drawn_ = now;
}

void terminal_progress::show(std::uint64_t done, std::uint64_t total) {
    draw(progress_text(done, total), done >= total);
}

void terminal_progress::show_patches(std::size_t started, std::size_t total, const std::string& name,
                                     std::uint64_t size) {
    draw(patch_progress_text(started, total, name, size), false);
}

void terminal_progress::interrupt() {
    if (!drawn_) return;
    // The 78 blanks cover the 17-character prefix plus the 60 padded columns; the second return
    // leaves the cursor at the line's start.
    std::fprintf(out_, "\r%-78s\r", "");
    std::fflush(out_);
    drawn_ = false;
}

void terminal_progress::finish() {
    if (drawn_) std::fputc('\n', out_);
    drawn_ = false;
}
