/*
 * Guards a site by the existence of one file in its folder, held for as long as the site_lock
 * object lives. take tries to create that file and, while the name is taken, tries again every 100
 * ms until the wait runs out. path_ is set only after a creation that succeeded, and the
 * destructor removes the file only when path_ is set, so a refused run leaves another run's lock
 * alone.
 */
#include "release/site_lock.h"

#include "common/files.h"
#include "support/tool_args.h"

#include <ctime>
#include <thread>

namespace {

std::string utc_now() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    char text[32] = "";
    if (const std::tm* utc = std::gmtime(&now)) parts = *utc;
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

std::string holder_of(const std::filesystem::path& path) {
    std::string text;
    read_whole_file(path, text);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // The file exists a moment before its text is written, so an empty one still means a holder.
    return text.empty() ? "a run that has not written its name yet" : text;
}

}  // namespace

std::string site_lock::take(const std::filesystem::path& site, const std::string& doing,
                            std::chrono::milliseconds wait) {
    std::error_code error;
    site_ = site;
    if (!std::filesystem::exists(site, error)) {
        // True only when this call made the folder, so the destructor does not claim one that was
        // there.
        made_folder_ = std::filesystem::create_directories(site, error);
        if (error) return "cannot make the site folder " + path_utf8(site) + ": " + error.message();
    }
    const std::filesystem::path path = site / site_lock_name;
    const std::string text = "torvale-release " + doing + ", process " +
                             std::to_string(current_process_id()) + ", since " + utc_now() + "\n";
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        bool exists = false;
        std::string why;
        if (create_lock_file(path, text, exists, why)) {
            path_ = path;
            // Armed only after the creation: earlier, an interruption could delete another run's
            // file.
            remove_on_interruption(path_);
            return "";
        }
        if (!exists) return "cannot take the site's lock " + path_utf8(path) + ": " + why;
        // Checked after an attempt, so a wait of zero still tries once.
        if (std::chrono::steady_clock::now() >= until)
            return "another run is writing this site (" + holder_of(path) + "); it holds " + path_utf8(path) +
                   ". Try again once it has finished; if no such run is left (it was killed), remove that "
                   "file";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

site_lock::~site_lock() {
    if (!path_.empty()) {
        remove_file(path_);
        forget_interruption_lock();
    }
    // A refused first publication leaves no site behind.
    std::error_code ignored;
    if (made_folder_ && std::filesystem::is_empty(site_, ignored)) std::filesystem::remove(site_, ignored);
}
