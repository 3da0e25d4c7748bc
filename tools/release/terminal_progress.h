#pragma once
// The publication's progress: the build's bytes digested of its total, then the patches made of
// their count with the file at hand. On a terminal it is redrawn in place on one line, and cleared
// before any other line is printed; off a terminal (a CI log) a plain line is printed every few
// seconds. Nothing is shown while the work is quick.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

class terminal_progress {
public:
    terminal_progress();
    // `terminal`: redraw one line in place; else plain lines every `plain_interval`.
    terminal_progress(std::FILE* out, bool terminal, std::chrono::milliseconds quiet_time,
                      std::chrono::milliseconds plain_interval);
    void show(std::uint64_t done, std::uint64_t total);
    void show_patches(std::size_t started, std::size_t total, const std::string& name, std::uint64_t size);
    // Clears the progress line so another line can be printed whole; the next report draws it again.
    void interrupt();
    // Ends the progress line, if one was drawn.
    void finish();

private:
    void draw(const std::string& text, bool last);

    std::FILE* out_;
    bool terminal_;
    std::chrono::milliseconds quiet_time_;
    std::chrono::milliseconds interval_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point last_drawn_;
};

// "1.5 MB of 3.0 GB (0%)": the line's text, without the program's name.
std::string progress_text(std::uint64_t done, std::uint64_t total);
// "patches 3/40: asset_007.dat, 26.0 MB".
std::string patch_progress_text(std::size_t started, std::size_t total, const std::string& name,
                                std::uint64_t size);

// Whether stderr is a terminal (platform file).
bool stderr_is_terminal();
