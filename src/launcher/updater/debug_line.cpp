/*
 * Routes a line to the calling thread's capture string, which must outlive the capture, or else to
 * the platform's output.
 */
#include "launcher/updater/debug_line.h"

namespace {
thread_local std::string* debug_capture = nullptr;
}

void write_debug_line(const char* line) {
    if (debug_capture != nullptr) {
        debug_capture->append(line);
    } else {
        platform_debug_line(line);
    }
}

void capture_debug_lines(std::string* capture) {
    debug_capture = capture;
}
