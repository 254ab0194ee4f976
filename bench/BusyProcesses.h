#pragma once
// Two processes that keep both cores busy while they live: the load the benchmarks measure
// under.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace valdorin::bench {

class BusyProcesses {
  public:
    explicit BusyProcesses(bool on) {
        for (int i = 0; on && i < 2; ++i) {
            char sh[] = "sh", c[] = "-c", loop[] = "while :; do :; done";
            char* argv[] = {sh, c, loop, nullptr};
            pid_t pid = 0;
            if (posix_spawnp(&pid, "sh", nullptr, nullptr, argv, environ) == 0)
                pids_.push_back(pid);
        }
    }
    ~BusyProcesses() {
        for (const pid_t pid : pids_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    BusyProcesses(const BusyProcesses&) = delete;
    BusyProcesses& operator=(const BusyProcesses&) = delete;

  private:
    std::vector<pid_t> pids_;
};

}  // namespace valdorin::bench
