#pragma once
// The publication's progress on a terminal: bytes digested of the total, redrawn in place on one
// line. Shown only when stderr is a terminal and the work has already taken a while, so logs of
// CI runs and quick publications stay as they were.

#include <chrono>
#include <cstdint>
#include <string>

class terminal_progress {
public:
    terminal_progress();
    void show(std::uint64_t done, std::uint64_t total);
    // Ends the progress line, if one was drawn.
    void finish();

private:
    bool enabled_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point last_drawn_;
};

// "1.5 MB of 3.0 GB (0%)": the line's text, without the program's name.
std::string progress_text(std::uint64_t done, std::uint64_t total);

// Whether stderr is a terminal (platform file).
bool stderr_is_terminal();
