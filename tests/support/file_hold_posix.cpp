/*
 * Holds a file by an open descriptor that carries an flock.
 */
#include "file_hold.h"

#include <fcntl.h>
#include <unistd.h>

#include <sys/file.h>

file_hold::file_hold(const std::filesystem::path& path)
    : handle_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    // With LOCK_NB a lock held elsewhere fails at once, and closing here makes held() false.
    if (handle_ >= 0 && ::flock(static_cast<int>(handle_), LOCK_EX | LOCK_NB) != 0) let_go();
}

file_hold::~file_hold() {
    let_go();
}

bool file_hold::held() const {
    return handle_ >= 0;
}

void file_hold::let_go() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = -1;
}
