#pragma once
// The stand-in program that records how it was started (record_start.cpp), for the tests that
// start it in place of the game or of a new launcher: where it is, and what it wrote.

#include "scratch.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace start_record {

// The recorder, which torvale_uses_record_start hands to the test program.
inline std::filesystem::path program() {
    return std::filesystem::path(TORVALE_RECORD_START);
}

// The record a started copy of the recorder left beside itself in `folder`: its command line and
// the folder it was started in, one a line, in UTF-8. "" when none came within half a minute.
inline std::string wait_in(const std::filesystem::path& folder) {
    const std::filesystem::path record = folder / "started.txt";
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!scratch::exists(record) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return scratch::read(record);
}

}  // namespace start_record
