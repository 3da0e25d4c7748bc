/*
 * Implements the file operations and the file lock on POSIX calls. The guarded openers work in one
 * order: open without following a link, check the descriptor where an existing file may be used,
 * then wrap it in a stream that takes the descriptor over. The lock takes the same first two steps
 * but keeps the bare descriptor. last_file_error just reads errno, so it has to be asked before
 * another call changes it.
 */
#include "common/files.h"

#include "common/file_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>

namespace {

// A plain file with no other name: neither a fifo or device nor a hard link that would carry
// writes to another name's bytes.
bool plain_single_file(int descriptor) {
    struct stat status {};
    // Asking the descriptor, not the path, means the file checked is the very one opened, even if
    // the name changes hands meanwhile.
    return ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1;
}

}  // namespace

bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

int last_file_error() {
    return errno;
}

bool remove_file(const std::filesystem::path& path) {
    return ::unlink(path.c_str()) == 0;
}

bool flush_to_disk(std::FILE* file) {
    // fsync covers only what the kernel already has, so the stream's buffer goes first.
    return std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
}

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

bool seek_to(std::FILE* file, std::uint64_t offset) {
    // off_t is signed: a larger offset would turn negative in the cast.
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
        return false;
    }
    return ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool file_length(std::FILE* file, std::uint64_t& length) {
    struct stat status {};
    if (::fstat(::fileno(file), &status) != 0 || status.st_size < 0) return false;
    length = static_cast<std::uint64_t>(status.st_size);
    return true;
}

bool stamp_of(std::FILE* file, file_stamp& stamp) {
    struct stat status {};
    if (::fstat(::fileno(file), &status) != 0) return false;
    stamp.volume = static_cast<std::uint64_t>(status.st_dev);
    stamp.number = static_cast<std::uint64_t>(status.st_ino);
    stamp.size = static_cast<std::uint64_t>(status.st_size);
    // Nanoseconds since the epoch: 2 s and 5 ns become 2000000005.
    stamp.written = static_cast<std::uint64_t>(status.st_mtim.tv_sec) * 1'000'000'000u +
                    static_cast<std::uint64_t>(status.st_mtim.tv_nsec);
    return true;
}

std::FILE* create_fresh_file(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return nullptr;
    // O_EXCL makes the open fail if something appears at the name after the unlink.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (descriptor < 0) return nullptr;
    std::FILE* file = ::fdopen(descriptor, "wb");
    // Until fdopen succeeds no stream owns the descriptor, so it is closed by hand.
    if (file == nullptr) ::close(descriptor);
    return file;
}

std::FILE* open_for_append(const std::filesystem::path& path) {
    // Without O_NONBLOCK a fifo planted at the name would hold the writer until someone reads it.
    const int descriptor =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    // A symbolic link fails here through O_NOFOLLOW, and a fifo nobody reads through O_NONBLOCK.
    if (descriptor < 0) return nullptr;
    if (!plain_single_file(descriptor)) {
        ::close(descriptor);
        return nullptr;
    }
    std::FILE* file = ::fdopen(descriptor, "ab");
    if (file == nullptr) ::close(descriptor);
    return file;
}

std::FILE* open_existing_file(const std::filesystem::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    if (!plain_single_file(descriptor)) {
        ::close(descriptor);
        return nullptr;
    }
    std::FILE* file = ::fdopen(descriptor, "r+b");
    if (file == nullptr) ::close(descriptor);
    return file;
}

bool cut_file(std::FILE* file, std::uint64_t length) {
    if (length > static_cast<std::uint64_t>(INT64_MAX)) return false;
    // Flushing first keeps buffered bytes from being written after the cut and lengthening the
    // file again.
    return std::fflush(file) == 0 && ::ftruncate(::fileno(file), static_cast<off_t>(length)) == 0;
}

file_lock::result file_lock::try_lock(const std::filesystem::path& path) {
    release();
    // flock holds per open file, so a second holder in this process is refused too.
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (descriptor < 0) return result::unavailable;
    if (!plain_single_file(descriptor)) {
        ::close(descriptor);
        return result::unavailable;
    }
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        // Kept before the close, which may overwrite errno.
        const bool busy = errno == EWOULDBLOCK;
        ::close(descriptor);
        return busy ? result::busy : result::unavailable;
    }
    // The lock lives as long as this descriptor, so it stays open until release.
    handle_ = descriptor;
    return result::held;
}

void file_lock::release() noexcept {
    if (handle_ != invalid) ::close(static_cast<int>(handle_));
    handle_ = invalid;
}

replace_check can_replace_file(const std::filesystem::path& target) {
    struct stat status {};
    if (::lstat(target.c_str(), &status) != 0) return replace_check::possible;
    if (S_ISDIR(status.st_mode)) return replace_check::refused;
    // A rename replaces a link or fifo itself, so no lock behind it matters.
    if (!S_ISREG(status.st_mode)) return replace_check::possible;
    const int descriptor = ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return replace_check::possible;
    // A shared lock is refused only while someone holds an exclusive one; ours goes with the close.
    const bool held = ::flock(descriptor, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(descriptor);
    return held ? replace_check::in_use : replace_check::possible;
}

std::string volume_name(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::path at =
        std::filesystem::weakly_canonical(std::filesystem::absolute(folder, error), error);
    if (error) return {};
    struct stat status {};
    if (::stat(at.c_str(), &status) != 0) return {};
    // Up the tree for as long as the parent lies on the same device: the last one is the mount.
    while (at.has_parent_path() && at.parent_path() != at) {
        struct stat parent {};
        // With /mnt/data mounted and /mnt/data/a/b asked for, the climb stops at /mnt/data because
        // /mnt has another device number.
        if (::stat(at.parent_path().c_str(), &parent) != 0 || parent.st_dev != status.st_dev) break;
        at = at.parent_path();
    }
    return at.string();
}

folder_kind folder_kind_at(const std::filesystem::path& path) {
    struct stat status {};
    // Only ENOENT counts as missing; a path that cannot be examined, say for lack of permission,
    // is `other`, so it is not taken for a free name.
    if (::lstat(path.c_str(), &status) != 0)
        return errno == ENOENT ? folder_kind::missing : folder_kind::other;
    return S_ISDIR(status.st_mode) ? folder_kind::folder : folder_kind::other;
}
