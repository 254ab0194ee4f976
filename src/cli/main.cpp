#include <signal.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "platform/FileSystem.h"

namespace {

// An interrupted command (Ctrl+C, kill, a closed terminal) takes the unfinished file of its
// save with it, then ends as the signal would have ended it.
extern "C" void removeUnfinishedSaveAndEnd(int signal) {
    valdorin::fs::removePendingTempFiles();
    // The handler was reset to the default on entry; the signal, blocked until the handler
    // returns, then ends the process.
    ::raise(signal);
}

void removeUnfinishedSavesOnSignals() {
    struct sigaction action {};
    action.sa_handler = removeUnfinishedSaveAndEnd;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        // A signal ignored by whoever started the tool (nohup) stays ignored.
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace

int main(int argc, char** argv) {
    removeUnfinishedSavesOnSignals();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return valdorin::cli::run(args, std::cout, std::cerr);
}
