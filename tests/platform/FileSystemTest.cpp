/*
 * Drives the file layer against real files in a scratch directory: case-blind lookup, extension
 * listing, atomic saves through writeFileAtomic and the streaming AtomicFileWriter, CRLF line
 * files, copies, locks, and removal of leftover temporary files. Each test writes under the
 * fixture's dir and then inspects the directory itself, often by counting entries or hidden names,
 * to show that a finished or failed save leaves nothing beside its target. The SaveTarget a caller
 * passes decides how a symbolic link, a read-only file, a pipe or a device at the target's name is
 * treated. Several tests pair the default with WorkFile, ScratchFile or DocumentOrStream to show
 * the difference.
 */
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/Errors.h"
#include "support/Faults.h"
#include "support/FullDisk.h"
#include "support/ScratchDir.h"

namespace valdorin::fs {
namespace {

using valdorin::testing::endedProcess;
using valdorin::testing::errorOf;

// Helpers take names relative to dir and turn file contents into strings, so expectations compare
// plain text.
class FileLayer : public valdorin::testing::ScratchDir {
  protected:
    void put(const std::string& name, const std::string& bytes) {
        // Binary mode keeps "\r\n" and high bytes exactly as given. The stream is a temporary, so
        // it is closed and flushed before the next statement runs.
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    std::string get(const std::string& name) {
        // Reads through readFile, the code under test, so a missing or non-regular file throws
        // Error here rather than giving an empty string.
        const auto bytes = readFile(dir / name);
        return std::string(bytes.begin(), bytes.end());
    }
    // The hidden names of a directory: files beside that a save left.
    static std::vector<std::string> hidden(const Path& in) {
        std::vector<std::string> names;
        // Only the top level of `in` is scanned, so each directory that might hold a leftover must
        // be checked on its own.
        for (const auto& e : std::filesystem::directory_iterator(in))
            if (e.path().filename().string().starts_with("."))
                names.push_back(e.path().filename().string());
        return names;
    }
};

// Once a file with the exact spelling exists it wins over a case-blind match.
TEST_F(FileLayer, FindsNamesWithoutRegardToLetterCasePreferringTheExactOne) {
    put("blank.wav", "lower");
    EXPECT_EQ(findCaseBlind(dir, "Blank.wav"), dir / "blank.wav");
    // resolveCaseBlind takes a whole path and matches only its last part inside the parent.
    EXPECT_EQ(resolveCaseBlind(dir / "BLANK.WAV"), dir / "blank.wav");
    put("Blank.wav", "exact");
    EXPECT_EQ(findCaseBlind(dir, "Blank.wav"), dir / "Blank.wav");
    EXPECT_FALSE(findCaseBlind(dir, "Missing.wav"));
    // With no match, findCaseBlind yields an empty result, while resolveCaseBlind hands back the
    // path it was given.
    EXPECT_EQ(resolveCaseBlind(dir / "Missing.wav"), dir / "Missing.wav");
}

TEST_F(FileLayer, ListsPatternFilesWhateverTheCaseOfTheirExtension) {
    put("b.pat", "");
    put("A.PAT", "");
    put("c.pat.txt", "");
    std::filesystem::create_directory(dir / "d.pat");
    // "c.pat.txt" is left out because the extension must end the name, and the directory "d.pat"
    // because only files are listed.
    EXPECT_EQ(listWithExtension(dir, ".pat"), (std::vector<std::string>{"A.PAT", "b.pat"}));
}

TEST_F(FileLayer, AFailedSaveLeavesTheOldFileWhole) {
    put("song.pat", "old contents");
    writeFileAtomic(dir / "song.pat", std::string_view("new"));
    EXPECT_EQ(get("song.pat"), "new");
    // A target that cannot be replaced: the error is raised and nothing is lost or left behind.
    std::filesystem::create_directory(dir / "taken");
    put("taken/inside", "x");
    // A directory cannot be replaced by a file, so the save throws and the directory's contents
    // stay untouched.
    EXPECT_THROW(writeFileAtomic(dir / "taken", std::string_view("y")), Error);
    EXPECT_EQ(get("taken/inside"), "x");
    EXPECT_THROW(writeFileAtomic(dir / "no such dir" / "f", std::string_view("y")), Error);
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir))
        ++files;
    // Counting every entry also shows that neither failed save left its temporary file behind.
    EXPECT_EQ(files, 2);  // song.pat and taken/: no temporary file stays behind
}

TEST_F(FileLayer, AnEncoderMaySeekBackThroughTheWritersDescriptor) {
    put("song.flac", "old");
    {
        // The writer is destroyed without commit, which must discard what was written.
        AtomicFileWriter abandoned(dir / "song.flac");
        ASSERT_EQ(::write(abandoned.descriptor(), "half", 4), 4);
    }  // the encoder failed: no commit
    EXPECT_EQ(get("song.flac"), "old");
    {
        AtomicFileWriter writer(dir / "song.flac");
        ASSERT_EQ(::write(writer.descriptor(), "xxxx", 4), 4);
        // Bytes 1 and 2 are overwritten in place: "xxxx" becomes "x" + "ew" + "x", giving "xewx".
        ASSERT_EQ(::lseek(writer.descriptor(), 1, SEEK_SET), 1);  // a header filled in last
        ASSERT_EQ(::write(writer.descriptor(), "ew", 2), 2);
        writer.commit();
    }
    EXPECT_EQ(get("song.flac"), "xewx");
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir))
        ++files;
    EXPECT_EQ(files, 1);  // no temporary file stays behind
}

TEST_F(FileLayer, ReadsOnlyRegularFiles) {
    // A directory and a character device are both refused, not only missing files.
    EXPECT_THROW(readFile(dir), Error);
    EXPECT_THROW(readFile("/dev/zero"), Error);
    // A pipe nobody writes to would block the open itself.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    // If readFile opened the pipe in a blocking way, this call would hang the test instead of
    // throwing.
    EXPECT_THROW(readFile(dir / "pipe"), Error);
    try {
        readFile(dir / "gone.dat");
        FAIL();
    } catch (const Error& e) {
        const std::string path = (dir / "gone.dat").string();
        // The message has two lines: the action with the path, then the path with the system's
        // reason.
        EXPECT_EQ(std::string(e.what()),
                  "Cannot open file " + path + "\n" + path + ": No such file or directory");
    }
}

TEST_F(FileLayer, TheStreamingWriterReplacesTheFileOnlyOnCommit) {
    put("render.wav", "old");
    ::chmod((dir / "render.wav").c_str(), 0600);
    {
        AtomicFileWriter out(dir / "render.wav");
        out.write(std::string_view("head"));
        const std::vector<std::uint8_t> block(100000, 7);
        out.write(block);
        out.write(std::string_view(""));
        // 4 bytes of "head", 100000 of the block and 0 of the empty write give 100004.
        EXPECT_EQ(out.size(), 100004u);
        EXPECT_EQ(get("render.wav"), "old");  // nothing replaced before the commit
        out.commit();
        // After commit the writer refuses any further write.
        EXPECT_THROW(out.write(std::string_view("late")), Error);
    }
    const std::string now = get("render.wav");
    EXPECT_EQ(now.size(), 100004u);
    EXPECT_EQ(now.substr(0, 5), "head\x07");
    // The replaced file's permissions stay.
    EXPECT_EQ(
        std::filesystem::status(dir / "render.wav").permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Abandoned without a commit (an error in the caller): old file whole, nothing beside it.
    try {
        // Throwing out of the block destroys the writer during unwinding, which discards its
        // temporary file.
        AtomicFileWriter out(dir / "render.wav");
        out.write(std::string_view("partial"));
        throw Error("cancelled");
    } catch (const Error&) {
    }
    EXPECT_EQ(get("render.wav"), now);
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir))
        ++files;
    // Only render.wav remains, so the abandoned writer's temporary file is gone.
    EXPECT_EQ(files, 1);

    try {
        // The temporary file is made at construction, so a missing parent directory fails in the
        // constructor, before any write.
        AtomicFileWriter out(dir / "no such dir" / "f.wav");
        FAIL();
    } catch (const Error& e) {
        const std::string path = (dir / "no such dir" / "f.wav").string();
        EXPECT_EQ(std::string(e.what()),
                  "Cannot create file " + path + "\n" + path + ": No such file or directory");
    }
}

TEST_F(FileLayer, LinesEndWithCrLfAndReadBackFromEitherEnding) {
    writeLines(dir / "p.dat", {"0", "", "-300"});
    // Every line, including the last and the empty one, ends with CRLF.
    EXPECT_EQ(get("p.dat"), "0\r\n\r\n-300\r\n");
    EXPECT_EQ(readLines(dir / "p.dat"), (std::vector<std::string>{"0", "", "-300"}));
    put("unix.dat", "a\nb");
    // A lone LF also ends a line, and a last line without any ending is still read.
    EXPECT_EQ(readLines(dir / "unix.dat"), (std::vector<std::string>{"a", "b"}));
    put("bytes.dat", "\xE9t\xE9\r\n");
    // Bytes outside ASCII pass through unchanged; only the line ending is stripped.
    EXPECT_EQ(readLines(dir / "bytes.dat"), (std::vector<std::string>{"\xE9t\xE9"}));
}

TEST_F(FileLayer, CopyWithoutOverwriteLeavesAnExistingTarget) {
    put("from", "new");
    put("to", "kept");
    EXPECT_FALSE(copyFile(dir / "from", dir / "to", false));
    EXPECT_EQ(get("to"), "kept");
    EXPECT_TRUE(copyFile(dir / "from", dir / "to", true));
    EXPECT_EQ(get("to"), "new");
    EXPECT_TRUE(removeFile(dir / "to"));
    // removeFile returns false when there was nothing to remove.
    EXPECT_FALSE(removeFile(dir / "to"));
}

TEST_F(FileLayer, AFileLockExcludesEveryOtherHolderUntilItIsReleased) {
    const Path lockFile = dir / "work.lock";
    {
        std::optional<FileLock> first = FileLock::tryLock(lockFile);
        ASSERT_TRUE(first);
        // Another lock in this process and one in another process are both refused at once.
        EXPECT_FALSE(FileLock::tryLock(lockFile));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child exits with 0 only when its lock is refused. _exit skips atexit handlers, so
        // the child runs none of the parent's test-framework teardown.
        if (child == 0)
            _exit(FileLock::tryLock(lockFile) ? 1 : 0);
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        // A moved lock is still held.
        FileLock moved = std::move(*first);
        first.reset();
        EXPECT_FALSE(FileLock::tryLock(lockFile));
    }
    // Leaving the scope releases the lock, yet the lock file itself stays on disk.
    EXPECT_TRUE(FileLock::tryLock(lockFile));
    EXPECT_TRUE(std::filesystem::exists(lockFile));
}

TEST_F(FileLayer, AFileLockIsNeverTakenThroughASymbolicLink) {
    put("elsewhere", "kept");
    std::filesystem::create_symlink(dir / "elsewhere", dir / "work.lock");
    // A link at the lock's name makes tryLock throw rather than return an empty optional, so an
    // empty result means only that another holder has the lock.
    EXPECT_THROW(FileLock::tryLock(dir / "work.lock"), Error);
    // A missing parent directory is also an error, not a refusal.
    EXPECT_THROW(FileLock::tryLock(dir / "missing" / "work.lock"), Error);
    EXPECT_EQ(get("elsewhere"), "kept");
}

// ---- what stands at the target's name ----

TEST_F(FileLayer, AReadOnlyTargetIsRefusedWithTheSystemsReason) {
    put("out.wav", "old");
    ::chmod((dir / "out.wav").c_str(), 0444);
    const std::string path = (dir / "out.wav").string();
    // Refused for the super-user too: the file was made read-only on purpose.
    EXPECT_EQ(errorOf([&] { writeFileAtomic(dir / "out.wav", std::string_view("new")); }),
              "Cannot create file " + path + "\n" + path + ": Permission denied");
    EXPECT_EQ(get("out.wav"), "old");
    EXPECT_EQ(std::filesystem::status(dir / "out.wav").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                  std::filesystem::perms::others_read);
    EXPECT_TRUE(hidden(dir).empty());
    // A work file of the program is its own whatever its permissions.
    writeFileAtomic(dir / "out.wav", std::string_view("work"), {.target = SaveTarget::WorkFile});
    EXPECT_EQ(get("out.wav"), "work");
}

TEST_F(FileLayer, ASaveThroughSymbolicLinksReplacesTheFileTheyNameAndKeepsTheLinks) {
    std::filesystem::create_directory(dir / "real");
    put("real/song.sng", "old");
    // The link's relative target is resolved from the link's own directory, so it names
    // dir/real/song.sng.
    std::filesystem::create_symlink("real/song.sng", dir / "link.sng");
    std::filesystem::create_symlink(dir / "link.sng", dir / "chain.sng");
    writeFileAtomic(dir / "chain.sng", std::string_view("new"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.sng"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "chain.sng"));
    EXPECT_EQ(get("real/song.sng"), "new");
    EXPECT_TRUE(hidden(dir).empty());
    // The temporary file is made beside the real file, so both directories are checked for
    // leftovers.
    EXPECT_TRUE(hidden(dir / "real").empty());

    // A link to a file not there yet makes the file.
    std::filesystem::create_symlink("real/made.sng", dir / "dangling.sng");
    writeFileAtomic(dir / "dangling.sng", std::string_view("made"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "dangling.sng"));
    EXPECT_EQ(get("real/made.sng"), "made");

    // The read-only rule is the linked file's.
    ::chmod((dir / "real/song.sng").c_str(), 0444);
    // The first line names the path the caller gave, the second line the file reached through the
    // links.
    EXPECT_EQ(errorOf([&] { writeFileAtomic(dir / "link.sng", std::string_view("x")); }),
              "Cannot create file " + (dir / "link.sng").string() + "\n" +
                  (dir / "real/song.sng").string() + ": Permission denied");
    EXPECT_EQ(get("real/song.sng"), "new");

    // Two links naming each other can never be resolved, so the save fails with the system's loop
    // error.
    std::filesystem::create_symlink("loop2", dir / "loop1");
    std::filesystem::create_symlink("loop1", dir / "loop2");
    EXPECT_NE(errorOf([&] {
                  writeFileAtomic(dir / "loop1", std::string_view("x"));
              }).find(": Too many levels of symbolic links"),
              std::string::npos);
}

TEST_F(FileLayer, AWorkFileNeverLeadsThroughALinkToAnotherFile) {
    put("outside.wav", "precious");
    std::filesystem::create_directory(dir / "temp");
    // A scratch file (made anew at each render, so not flushed to the disk) alike.
    for (const SaveTarget target : {SaveTarget::WorkFile, SaveTarget::ScratchFile}) {
        // std::filesystem::remove returns false without throwing for a missing file, so the first
        // pass starts cleanly.
        std::filesystem::remove(dir / "temp/0.wav");
        std::filesystem::create_symlink(dir / "outside.wav", dir / "temp/0.wav");
        writeFileAtomic(dir / "temp/0.wav", std::string_view("sound"), {.target = target});
        // The link itself is replaced by a regular file, and the file it named is untouched.
        EXPECT_FALSE(std::filesystem::is_symlink(dir / "temp/0.wav"));
        EXPECT_EQ(get("temp/0.wav"), "sound");
        EXPECT_EQ(get("outside.wav"), "precious");
    }

    // The importer's copy: replaced, or with overwrite off kept, but never followed.
    put("chosen.wav", "chosen");
    std::filesystem::create_symlink(dir / "outside.wav", dir / "temp/Sample1.wav");
    // With overwrite off, an existing link counts as a taken name: the copy is refused and the
    // link stays.
    EXPECT_FALSE(copyFile(dir / "chosen.wav", dir / "temp/Sample1.wav", false));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "temp/Sample1.wav"));
    EXPECT_TRUE(copyFile(dir / "chosen.wav", dir / "temp/Sample1.wav", true));
    // With overwrite on, the copy replaces the link itself instead of writing through it.
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "temp/Sample1.wav"));
    EXPECT_EQ(get("temp/Sample1.wav"), "chosen");
    EXPECT_EQ(get("outside.wav"), "precious");
    EXPECT_TRUE(hidden(dir / "temp").empty());
}

TEST_F(FileLayer, APipeIsRefusedUnlessTheOutputNamedOnTheCommandLineMayBeOne) {
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    const std::string path = (dir / "pipe").string();
    // By default a pipe at the name is refused and left in place.
    EXPECT_EQ(errorOf([&] { writeFileAtomic(dir / "pipe", std::string_view("x")); }),
              "Cannot create file " + path + "\n" + path + ": Not a regular file");
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "pipe"));

    // A writer's open of a FIFO waits until a reader exists. Opening the reader non-blocking lets
    // it return at once and lets the save's open go through.
    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    writeFileAtomic(dir / "pipe", std::string_view("through"),
                    {.target = SaveTarget::DocumentOrStream});
    // Zero-filled and larger than the 7 bytes read, so std::string(got) stops right after the
    // data.
    char got[16] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 7);
    EXPECT_EQ(std::string(got), "through");
    ::close(reader);
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "pipe"));
    EXPECT_TRUE(hidden(dir).empty());

    std::filesystem::create_directory(dir / "folder");
    // DocumentOrStream still refuses a directory.
    EXPECT_EQ(errorOf([&] {
                  writeFileAtomic(dir / "folder", std::string_view("x"),
                                  {.target = SaveTarget::DocumentOrStream});
              }),
              "Cannot create file " + (dir / "folder").string() + "\n" + (dir / "folder").string() +
                  ": Is a directory");
}

TEST_F(FileLayer, ADeviceIsRefusedUnlessTheOutputNamedOnTheCommandLineMayBeOne) {
    // A null device of the test's own, so that a fault cannot replace the system's.
    if (::mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "making a device node needs the super-user";
    const std::string path = (dir / "null").string();
    EXPECT_EQ(errorOf([&] { writeFileAtomic(dir / "null", std::string_view("x")); }),
              "Cannot create file " + path + "\n" + path + ": Not a regular file");
    // The empty message shows that WorkFile did not throw: it replaces the device node with a
    // regular file.
    EXPECT_EQ(errorOf([&] {
                  writeFileAtomic(dir / "null", std::string_view("x"),
                                  {.target = SaveTarget::WorkFile});
              }),
              "");
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "null")) << "a work file is replaced";

    // The node is made again because the WorkFile save just replaced it.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    AtomicFileWriter out(dir / "null", {.target = SaveTarget::DocumentOrStream});
    // 100000 bytes are written into the device through the writer, and commit keeps the node in
    // place.
    out.write(std::string(100000, 'x'));
    out.commit();
    EXPECT_TRUE(std::filesystem::is_character_file(dir / "null"));
    EXPECT_TRUE(hidden(dir).empty());
}

TEST_F(FileLayer, AHardLinkedTargetIsReplacedAndItsOtherNameKeepsTheOldContents) {
    put("a.pat", "old");
    std::filesystem::create_hard_link(dir / "a.pat", dir / "b.pat");
    writeFileAtomic(dir / "a.pat", std::string_view("new"));
    EXPECT_EQ(get("a.pat"), "new");
    // The save puts a new file at a.pat, so b.pat keeps the old file and is now its only name.
    EXPECT_EQ(get("b.pat"), "old");
    EXPECT_EQ(std::filesystem::hard_link_count(dir / "b.pat"), 1u);
}

TEST_F(FileLayer, TheReplacedFilesModeAndWhereAllowedItsOwnerStay) {
    put("kit.dxg", "old");
    ::chmod((dir / "kit.dxg").c_str(), 0640);
    const bool root = ::geteuid() == 0;
    // Changing the owner is tried only as the super-user, and only then is the owner checked at
    // the end.
    if (root) {
        ASSERT_EQ(::chown((dir / "kit.dxg").c_str(), 4321, 4322), 0);
    }
    writeFileAtomic(dir / "kit.dxg", std::string_view("new"));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "kit.dxg").c_str(), &st), 0);
    // Masking with 07777 compares only the permission and special bits, not the file type.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4322u);
    }
}

// ---- files beside that an ended process left ----

TEST_F(FileLayer, TheFileBesideNamesItsProcessAndASignalHandlerCanRemoveIt) {
    AtomicFileWriter out(dir / "render.wav");
    out.write(std::string_view("half"));
    const auto names = hidden(dir);
    ASSERT_EQ(names.size(), 1u);
    // The name is "." plus the target's name, this process's id, six digits and ".tmp", each
    // joined by a dot.
    EXPECT_TRUE(std::regex_match(
        names[0],
        std::regex("\\.render\\.wav\\." + std::to_string(::getpid()) + "\\.[0-9]{6}\\.tmp")))
        << names[0];
    // removePendingTempFiles removes this process's temporary files without needing the writer.
    removePendingTempFiles();
    EXPECT_TRUE(hidden(dir).empty());
    // The writer's temporary file is gone, so commit throws and no target is made.
    EXPECT_THROW(out.commit(), Error);
    EXPECT_FALSE(std::filesystem::exists(dir / "render.wav"));
}

TEST_F(FileLayer, StartUpRemovesOnlyTheFilesBesideOfProcessesThatNoLongerRun) {
    const std::string ended = std::to_string(endedProcess());
    const std::string running = std::to_string(::getpid());
    // Each pair holds a name and whether it must survive the sweep.
    const std::vector<std::pair<std::string, bool>> cases = {
        {".song.sng." + ended + ".123456.tmp", false},
        {".with.dots.wav." + ended + ".000001.tmp", false},
        {".song.sng." + running + ".123456.tmp", true},
        {".song.sng.1.123456.tmp", true},                   // init runs
        {".song.sng.123456.tmp", true},                     // no process named
        {"song.sng." + ended + ".123456.tmp", true},        // not hidden
        {".song.sng." + ended + ".12345.tmp", true},        // not six digits
        {".song.sng." + ended + ".123456.tmp.keep", true},  // not ending in .tmp
        {"." + ended + ".123456.tmp", true},                // no file's name
    };
    for (const auto& [name, kept] : cases)
        put(name, "x");
    std::filesystem::create_directory(dir / (".folder." + ended + ".123456.tmp"));
    // Only hidden regular files that name a target, an ended process and six digits and end in
    // ".tmp" are removed. The directory with such a name stays.
    removeStaleTempFiles(dir);
    for (const auto& [name, kept] : cases)
        EXPECT_EQ(std::filesystem::exists(dir / name), kept) << name;
    EXPECT_TRUE(std::filesystem::exists(dir / (".folder." + ended + ".123456.tmp")));

    put(".a.wav." + ended + ".000001.tmp", "x");
    put(".b.wav." + ended + ".000001.tmp", "x");
    // Given a target's name, the sweep removes only that target's leftovers.
    removeStaleTempFiles(dir, "a.wav");
    EXPECT_FALSE(std::filesystem::exists(dir / (".a.wav." + ended + ".000001.tmp")));
    EXPECT_TRUE(std::filesystem::exists(dir / (".b.wav." + ended + ".000001.tmp")));
}

// ---- a full disk ----

TEST_F(FileLayer, AFullDiskNamesTheFileAndTheReasonAndLeavesNothing) {
    std::filesystem::create_directory(dir / "disk");
    const Path target = dir / "disk" / "x.wav";
    put("Blank.wav", std::string(1 << 20, 'b'));
    // onFullDisk runs the body on a small file system at the given directory and reports whether
    // that was possible and what message was thrown.
    const auto run = testing::onFullDisk(dir / "disk", [&] {
        // Start-up's copy of the blank sound: nothing at all rather than a cut file.
        const bool copied = copyFile(dir / "Blank.wav", dir / "disk" / "sample1.wav", false);
        // Counted before the save, so the count shows what copyFile alone left on the disk.
        const auto entries = std::distance(std::filesystem::directory_iterator(dir / "disk"), {});
        try {
            writeFileAtomic(target, std::string(1 << 20, 'x'));
        } catch (const Error& e) {
            // What stays on the full disk goes with the message.
            throw Error(std::string(e.what()) + "|" + std::to_string(copied) + " " +
                        std::to_string(entries) + " " +
                        std::to_string(hidden(dir / "disk").size()));
        }
    });
    if (!run.available)
        GTEST_SKIP() << "no small file system can be mounted here (needs the super-user or user "
                        "namespaces)";
    EXPECT_EQ(run.message,
              "Stream write error\n" + target.string() + ": No space left on device|0 0 0");
}

}  // namespace
}  // namespace valdorin::fs
