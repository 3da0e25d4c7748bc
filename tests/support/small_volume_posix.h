#pragma once
// A 1 MiB tmpfs mounted at a folder for a test's life and unmounted whatever its outcome: a disk
// that fills up, where the machine allows mounting (root). Linux only.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/mount.h>

class small_volume {
public:
    explicit small_volume(const std::filesystem::path& at) : at_(at) {
        mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=1m") == 0;
        if (!mounted_) why_ = std::strerror(errno);
    }
    ~small_volume() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    small_volume(const small_volume&) = delete;
    small_volume& operator=(const small_volume&) = delete;

    bool mounted() const { return mounted_; }
    // Why it could not be mounted, for the test's skip message.
    const std::string& why() const { return why_; }
    // Makes room, as a player who freed space: the volume grows to 8 MiB.
    bool grow() const { return ::mount("tmpfs", at_.c_str(), "tmpfs", MS_REMOUNT, "size=8m") == 0; }

private:
    std::filesystem::path at_;
    bool mounted_ = false;
    std::string why_;
};
