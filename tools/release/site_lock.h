#pragma once
// One publication at a time per site. Two runs that write the same site at once (a CI pipeline
// triggered twice) would each put the manifest of its own release over the other's, so publish,
// rollback, prune and refresh hold "torvale-release.lock" in the site folder, outside "play/" so it
// is never uploaded. The file names its holder; it is removed on every way out, an interruption by
// Ctrl-C or a termination signal included (a run killed outright leaves it, and the next run names
// it).

#include <chrono>
#include <filesystem>
#include <string>

inline constexpr char site_lock_name[] = "torvale-release.lock";
inline constexpr std::chrono::seconds site_lock_wait{60};

class site_lock {
public:
    site_lock() = default;
    site_lock(const site_lock&) = delete;
    site_lock& operator=(const site_lock&) = delete;
    ~site_lock();

    // Takes the site's lock for `doing` (e.g. "publish 1.4"), waiting up to `wait` while another run
    // holds it. "" once held, else why not: the holder's own words and the lock's path. Creates the
    // site folder when missing, and removes it again on release if it is still empty.
    std::string take(const std::filesystem::path& site, const std::string& doing,
                     std::chrono::milliseconds wait = site_lock_wait);

private:
    std::filesystem::path site_;
    std::filesystem::path path_;
    bool made_folder_ = false;
};

// Platform parts (site_lock_posix / site_lock_win).

// Creates `path` exclusively, never through a link planted there, holding `text`; false when
// anything lies at the name already or it cannot be made (the reason in `why`).
bool create_lock_file(const std::filesystem::path& path, const std::string& text, bool& exists,
                      std::string& why);
// Removes the lock file at `path` if this process still holds it when it is interrupted.
void remove_on_interruption(const std::filesystem::path& path);
// Forgets the interruption's lock file: it has been removed.
void forget_interruption_lock();
// This process's id.
unsigned long long current_process_id();
