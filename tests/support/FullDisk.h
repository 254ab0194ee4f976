#pragma once
// A full disk for a test: a small tmpfs mounted over a scratch directory in a mount namespace
// of a child process's own, so that nothing outside the child ever sees it. As root the child
// only needs a mount namespace; otherwise it tries a user namespace. Where neither is allowed
// the test is skipped with a message.

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace valdorin::testing {

struct FullDiskRun {
    bool available = false;  // false: no file system could be mounted here
    std::string message;     // what the work raised; "(no error)" when it raised nothing
};

// Runs work in a child process with a tmpfs of a few kilobytes mounted on dir (which must
// exist). work fills it; the message of the exception it raises comes back.
inline FullDiskRun onFullDisk(const std::filesystem::path& dir, const std::function<void()>& work) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child < 0)
        return {};
    if (child == 0) {
        ::close(pipeFds[0]);
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        bool own = ::unshare(CLONE_NEWNS) == 0;
        if (!own && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
            // Root inside a user namespace of the child's own: allowed to mount there.
            std::ofstream("/proc/self/setgroups") << "deny";
            std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
            std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
            own = true;
        }
        if (!own || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=16k") != 0)
            ::_exit(77);
        std::string message = "(no error)";
        try {
            work();
        } catch (const std::exception& e) {
            message = e.what();
        }
        const ssize_t written = ::write(pipeFds[1], message.data(), message.size());
        ::_exit(written == static_cast<ssize_t>(message.size()) ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string message;
    char block[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], block, sizeof block)) > 0;)
        message.append(block, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        return {};
    if (!WIFEXITED(status))
        return {true, "(ended by signal " + std::to_string(WTERMSIG(status)) + ")"};
    return {true, message};
}

}  // namespace valdorin::testing
