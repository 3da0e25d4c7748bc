/*
 * Installs a log sink that appends each line to a list, which tests then search or join.
 */
#pragma once
// The log lines of everything done while it lives, without their times.

#include "common/log.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

class log_capture {
public:
    log_capture() {
        // Cuts through the first space: "12:00 ready" is kept as "ready". Without a space, npos +
        // 1 wraps to 0 and the line stays whole.
        set_log_sink([this](std::string_view line) { lines_.emplace_back(line.substr(line.find(' ') + 1)); });
    }
    // Replaces the sink, which captured this, before lines_ is destroyed.
    ~log_capture() { set_log_sink({}); }
    log_capture(const log_capture&) = delete;
    log_capture& operator=(const log_capture&) = delete;

    bool has(std::string_view part) const {
        return std::any_of(lines_.begin(), lines_.end(),
                           [part](const std::string& line) { return line.find(part) != std::string::npos; });
    }
    std::string all() const {
        std::string text;
        for (const std::string& line : lines_) text += line + "\n";
        return text;
    }

private:
    std::vector<std::string> lines_;
};
