#pragma once
// Helpers for tests that talk to the local test site (tests/support/site/test_site.py, see its README.md).
// The site is started by a ctest fixture for every test registered with SITE; the folder of its
// state comes in the environment variable TORVALE_TEST_SITE_STATE.
//
// Each test program keeps to its own path prefix (for example "http/") below the served folder,
// so it never sees another program's files or log lines.

#include "scratch.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace test_site {

// One line of the site's request log.
struct request {
    std::string path;              // URL path without the "~" behaviour segments, e.g. "/http/a.bin"
    std::string range;             // the Range header as sent, "" when there was none
    int status = 0;                // the status the site answered with
    std::uint64_t bytes = 0;       // body bytes the site sent (or started to send)
    std::string behaviours;        // the "~" words, comma-separated, "" when none
    std::string user_agent;        // the User-Agent header, "" when none
    std::uint64_t connection = 0;  // which of the site's connections it came on
};

// The folder of the site's state (url, pid, log, root/).
inline std::filesystem::path state_folder() {
    const char* state = std::getenv("TORVALE_TEST_SITE_STATE");
    if (state == nullptr || *state == '\0') {
        throw std::runtime_error("TORVALE_TEST_SITE_STATE is not set: register the test with SITE");
    }
    return std::filesystem::path(state);
}

// The site's base address, "http://127.0.0.1:PORT/".
inline std::string base_url() {
    std::string url = scratch::read(state_folder() / "url");
    while (!url.empty() && (url.back() == '\n' || url.back() == '\r')) {
        url.pop_back();
    }
    if (url.empty()) {
        throw std::runtime_error("the test site is not running (no url file)");
    }
    return url;
}

// The folder the site serves.
inline std::filesystem::path root() {
    return state_folder() / "root";
}

// The address of `relative` (e.g. "http/a.bin") with optional behaviour words in front,
// e.g. url("http/a.bin", "~norange/~slow/").
inline std::string url(std::string_view relative, std::string_view behaviours = {}) {
    return base_url() + std::string(behaviours) + std::string(relative);
}

// Writes `bytes` to the served file `relative`, creating its folders; returns its address.
inline std::string put_file(std::string_view relative, std::string_view bytes) {
    const std::filesystem::path path = root() / std::filesystem::path(std::string(relative));
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
    return url(relative);
}

// Deletes the served files below `relative_folder` (a test's own prefix).
inline void clear_files(std::string_view relative_folder) {
    std::error_code ignored;
    std::filesystem::remove_all(root() / std::filesystem::path(std::string(relative_folder)), ignored);
}

// The logged requests whose path starts with "/" + `prefix`, oldest first. The site writes a
// line before it answers, so a request the test has seen answered is always in the log.
inline std::vector<request> requests(std::string_view prefix) {
    std::string wanted = "/";
    wanted += prefix;
    std::vector<request> found;
    std::istringstream log(scratch::read(state_folder() / "log"));
    std::string line;
    while (std::getline(log, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string field;
        while (std::getline(parts, field, '\t')) {
            fields.push_back(field);
        }
        if (fields.size() < 6 || fields[0].compare(0, wanted.size(), wanted) != 0) {
            continue;
        }
        request entry;
        entry.path = fields[0];
        entry.range = fields[1] == "-" ? "" : fields[1];
        entry.status = std::stoi(fields[2]);
        entry.bytes = std::stoull(fields[3]);
        entry.behaviours = fields[4] == "-" ? "" : fields[4];
        entry.user_agent = fields[5] == "-" ? "" : fields[5];
        if (fields.size() > 6) entry.connection = std::stoull(fields[6]);
        found.push_back(entry);
    }
    return found;
}

// The requests below a prefix from the moment it is made on. Counts stay right when a test runs
// again against a site that still has the earlier run's lines (ctest --repeat, a run by hand).
class request_log {
public:
    explicit request_log(std::string prefix)
        : prefix_(std::move(prefix)), skipped_(test_site::requests(prefix_).size()) {}

    std::vector<request> requests() const {
        std::vector<request> all = test_site::requests(prefix_);
        all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(skipped_));
        return all;
    }

    std::uint64_t bytes_sent() const {
        std::uint64_t total = 0;
        for (const request& entry : requests()) {
            total += entry.bytes;
        }
        return total;
    }

private:
    std::string prefix_;
    std::size_t skipped_;
};

// The body bytes the site sent for the requests below `prefix`.
inline std::uint64_t bytes_sent(std::string_view prefix) {
    std::uint64_t total = 0;
    for (const request& entry : requests(prefix)) {
        total += entry.bytes;
    }
    return total;
}

}  // namespace test_site
