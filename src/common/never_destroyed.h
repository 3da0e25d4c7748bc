#pragma once
// An object built on first use and never destroyed. Worker threads are detached and never joined,
// so one may still use a process-wide object while the process ends and destroys its static
// objects; what such threads share lives in one of these.

template <class T>
class never_destroyed {
public:
    never_destroyed() : value_() {}
    ~never_destroyed() {}
    never_destroyed(const never_destroyed&) = delete;
    never_destroyed& operator=(const never_destroyed&) = delete;

    T& get() { return value_; }

private:
    union {
        T value_;
    };
};
