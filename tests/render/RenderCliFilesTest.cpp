// The files around a valdorin-cli render: the output named on the command line (a read-only
// file, a pipe, a device), the work files in the program directory (never written through a
// link), the render ended by a signal, and what ended runs left behind.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "cli/Cli.h"
#include "render/SongFiles.h"
#include "support/Faults.h"
#include "support/FullDisk.h"
#include "support/ProgramDir.h"

extern char** environ;

namespace valdorin::render::test {
namespace {

using valdorin::testing::endedProcess;

std::string contents(const fs::Path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put(const fs::Path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The hidden names of a directory: files beside that a save left.
std::vector<std::string> hidden(const fs::Path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().starts_with("."))
            names.push_back(e.path().filename().string());
    return names;
}

class RenderCliFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directory(outDir);
        writeTwoPatterns(dir.path());
        writeSong(dir / "song.sng", {"Intro", "Verse"});
    }
    int run(const std::vector<std::string>& args) {
        out.str("");
        err.str("");
        return cli::run(args, out, err);
    }
    int render(const fs::Path& output) {
        return run(
            {"render", (dir / "song.sng").string(), output.string(), "--dir", dir.path().string()});
    }

    testing::ProgramDir dir;  // seeded: kit, pans, Blank.wav, temp/
    const fs::Path outDir = dir / "out";
    std::ostringstream out, err;
};

TEST_F(RenderCliFiles, WorkFilesNeverLeadToFilesOutsideTheProgramDirectory) {
    // Links and a hard link where the render keeps its work files, all to files of the user's.
    const fs::Path precious = outDir / "precious.wav";
    put(precious, "precious");
    const fs::Path linked = outDir / "linked.wav";
    put(linked, "linked");
    std::filesystem::create_symlink(precious, dir / "work1.tmp");
    std::filesystem::create_symlink(precious, dir / "temp" / "3.wav");
    std::filesystem::create_symlink(precious, dir / "temp" / "sample1.wav");
    std::filesystem::create_hard_link(linked, dir / "temp" / "1.wav");

    ASSERT_EQ(render(outDir / "song.wav"), 0) << err.str();
    EXPECT_EQ(contents(precious), "precious");
    EXPECT_EQ(contents(linked), "linked");
    for (const char* name : {"work1.tmp", "temp/3.wav", "temp/sample1.wav", "temp/1.wav"}) {
        EXPECT_FALSE(std::filesystem::is_symlink(dir / name)) << name;
        EXPECT_EQ(std::filesystem::hard_link_count(dir / name), 1u) << name;
    }
    EXPECT_GT(std::filesystem::file_size(outDir / "song.wav"), 44u);
}

TEST_F(RenderCliFiles, AReadOnlyOutputIsRefusedAndKept) {
    const fs::Path output = outDir / "song.wav";
    put(output, "old output");
    ::chmod(output.c_str(), 0444);
    EXPECT_EQ(render(output), 1);
    EXPECT_EQ(err.str(), "Cannot create file " + output.string() + "\n" + output.string() +
                             ": Permission denied\n");
    EXPECT_EQ(contents(output), "old output");
    EXPECT_TRUE(hidden(outDir).empty());
}

TEST_F(RenderCliFiles, TheOutputMayBeAPipeOrADeviceWrittenStraightInto) {
    ASSERT_EQ(render(outDir / "song.wav"), 0) << err.str();
    const std::string wav = contents(outDir / "song.wav");
    const fs::Path pipe = outDir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The reader is there before the render and never blocks: a render that replaced the pipe
    // by a file would leave it with nothing, not waiting for ever.
    const int readEnd = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readEnd, 0);
    std::string received;
    std::atomic<bool> rendered = false;
    std::thread reader([&] {
        char block[65536];
        for (;;) {
            pollfd p{readEnd, POLLIN, 0};
            ::poll(&p, 1, 50);
            const bool done = rendered;
            const ssize_t n = ::read(readEnd, block, sizeof block);
            if (n > 0)
                received.append(block, static_cast<std::size_t>(n));
            else if (n == 0 && done)
                break;
        }
    });
    const int status = render(pipe);
    rendered = true;
    reader.join();
    ::close(readEnd);
    ASSERT_EQ(status, 0) << err.str();
    EXPECT_TRUE(received == wav) << received.size() << " bytes, not the render's " << wav.size();
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));

    // A null device of the test's own, so that a fault cannot replace the system's.
    const fs::Path null = outDir / "null";
    if (::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "making a device node needs the super-user";
    ASSERT_EQ(render(null), 0) << err.str();
    EXPECT_TRUE(std::filesystem::is_character_file(null));
    EXPECT_TRUE(hidden(outDir).empty());
}

TEST_F(RenderCliFiles, FilesBesideThatEndedRunsLeftGoAtTheNextStart) {
    const std::string ended = std::to_string(endedProcess());
    const std::string running = std::to_string(::getpid());
    const std::vector<std::pair<fs::Path, bool>> files = {
        {dir / (".power.dxg." + ended + ".123456.tmp"), false},
        {dir / "temp" / (".3.wav." + ended + ".000001.tmp"), false},
        {outDir / (".song.wav." + ended + ".000002.tmp"), false},
        {dir / (".Panning.dat." + running + ".000003.tmp"), true},  // a save in progress
        {outDir / (".other.wav." + ended + ".000004.tmp"), true},   // not this run's output
        {dir / "notes.tmp", true},
    };
    for (const auto& [path, kept] : files)
        put(path, "x");
    ASSERT_EQ(render(outDir / "song.wav"), 0) << err.str();
    for (const auto& [path, kept] : files)
        EXPECT_EQ(std::filesystem::exists(path), kept) << path;
}

TEST_F(RenderCliFiles, AFullDiskNamesTheOutputAndTheReason) {
    const auto run = testing::onFullDisk(outDir, [&] {
        if (render(outDir / "song.wav") == 1)
            throw std::runtime_error(err.str() + "|" + std::to_string(hidden(outDir).size()));
    });
    if (!run.available)
        GTEST_SKIP() << "no small file system can be mounted here (needs the super-user or user "
                        "namespaces)";
    // The render is measured first: on a full disk it is refused before anything is written,
    // naming where the space is missing.
    EXPECT_EQ(run.message.rfind("There is not enough free disk space for the render: it needs ", 0),
              0u)
        << run.message;
    EXPECT_NE(run.message.find(" in " + outDir.string() + ", where 0 MB are free"),
              std::string::npos)
        << run.message;
    EXPECT_TRUE(run.message.ends_with("\n|0")) << "nothing left beside: " << run.message;
}

// A one-pattern song of about minutes * 60 seconds: 64 empty steps at tempo value 140 with a
// kick on the last, looped; the output is about 10 MB a minute.
void writeLongSong(const fs::Path& dir, int minutes) {
    std::vector<Cells> rows(64);
    rows.back() = {kitCell("Kick", ' ')};
    const int loops = minutes * 60 * 1000 / (64 * 280) + 1;
    writePattern(dir, "Long", 140, loops, rows);
    writeSong(dir / "long.sng", {"Long"});
}

// Ended by SIGTERM in the middle of writing its output: the output keeps its old contents and
// nothing stays beside it. The test stops the tool as soon as the file beside appears (told by
// inotify), sends SIGTERM and lets it go on; a tool too quick for that is tried again with a
// longer song.
TEST_F(RenderCliFiles, TerminatedWhileSavingItLeavesTheOldOutputWholeAndNothingBeside) {
    const fs::Path output = outDir / "song.wav";
    for (int minutes = 10; minutes <= 40; minutes *= 2) {
        writeLongSong(dir.path(), minutes);
        put(output, "old output");
        const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, outDir.c_str(), IN_CREATE), 0);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const std::string errors = (dir / "stderr.txt").string();
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        const std::vector<std::string> args = {
            VALDORIN_CLI_PATH, "render", (dir / "long.sng").string(),
            output.string(),   "--dir",  dir.path().string()};
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t tool = 0;
        ASSERT_EQ(::posix_spawn(&tool, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);

        // Wait for the file beside the output, or for the tool to end without one.
        bool caught = false;
        int status = 0;
        bool ended = false;
        while (!caught && !ended) {
            pollfd p{watch, POLLIN, 0};
            ::poll(&p, 1, 50);
            alignas(inotify_event) char events[4096];
            const ssize_t n = ::read(watch, events, sizeof events);
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(events + at);
                if (e->len > 0 && std::string(e->name).starts_with(".song.wav.")) {
                    ::kill(tool, SIGSTOP);
                    caught = true;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
            if (!caught)
                ended = ::waitpid(tool, &status, WNOHANG) == tool;
        }
        ::close(watch);
        if (caught && hidden(outDir).empty()) {
            // Stopped only after it had finished the save: too quick. Let it end.
            ::kill(tool, SIGCONT);
            caught = false;
        }
        if (!caught) {
            if (!ended)
                ::waitpid(tool, &status, 0);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << contents(errors);
            continue;
        }
        ::kill(tool, SIGTERM);
        ::kill(tool, SIGCONT);
        ASSERT_EQ(::waitpid(tool, &status, 0), tool);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        EXPECT_EQ(contents(output), "old output");
        EXPECT_TRUE(hidden(outDir).empty()) << hidden(outDir).front();
        return;
    }
    FAIL() << "the tool never stayed in its save long enough to be stopped there";
}

}  // namespace
}  // namespace valdorin::render::test
