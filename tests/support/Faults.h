#pragma once
// Small helpers for tests of failures: the message an operation raises, and a process id that
// no process has.

#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "base/Errors.h"

namespace valdorin::testing {

// The message of the valdorin::Error that f raises; none when it raises nothing.
template <typename F>
std::string errorOf(F&& f, const std::string& none = "") {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return none;
}

// A PID no process has: a child's that has ended and been waited for.
inline pid_t endedProcess() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

}  // namespace valdorin::testing
