#include "release/site_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Read by the signal handler, which may only make async-signal-safe calls.
char interrupted_lock[4096];
volatile sig_atomic_t lock_armed = 0;

extern "C" void remove_lock_and_end(int signal_number) {
    if (lock_armed) unlink(interrupted_lock);
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

}  // namespace

bool create_lock_file(const std::filesystem::path& path, const std::string& text, bool& exists,
                      std::string& why) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        exists = errno == EEXIST;
        why = std::strerror(errno);
        return false;
    }
    // The holder's name only helps the one who waits: a full disk does not undo the lock.
    [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
    ::close(fd);
    return true;
}

void remove_on_interruption(const std::filesystem::path& path) {
    const std::string text = path.string();
    if (text.size() >= sizeof interrupted_lock) return;
    std::memcpy(interrupted_lock, text.c_str(), text.size() + 1);
    lock_armed = 1;
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal_number, remove_lock_and_end);
}

void forget_interruption_lock() {
    lock_armed = 0;
}

unsigned long long current_process_id() {
    return static_cast<unsigned long long>(::getpid());
}
