#pragma once
// The program's file layer. Paths are std::filesystem paths (UTF-8 on disk); program text is
// Windows-1252 (core/Text.h), converted with pathFromText / textFromPath.
//
// Names the program treats without regard to letter case ("Blank.wav" and "blank.wav", "*.pat",
// kit names) are found through findCaseBlind, the one place that looks a name up that way.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace valdorin::fs {

using Path = std::filesystem::path;

Path pathFromText(std::string_view text);
std::string textFromPath(const Path& path);

// The entry of dir whose name equals name: exactly if such a file exists, otherwise the first
// (in name order) that equals it ignoring letter case. nullopt if none.
std::optional<Path> findCaseBlind(const Path& dir, std::string_view name);
// A path resolved case-blind in its parent directory when the exact one does not exist;
// the path itself when nothing matches.
Path resolveCaseBlind(const Path& path);

// Names of the regular files of dir whose extension equals ext (with its dot, such as ".pat")
// ignoring letter case, in name order.
std::vector<std::string> listWithExtension(const Path& dir, std::string_view ext);

bool fileExists(const Path& path);
// Why path is no regular file this process can read, as a message's reason: the system's
// ("No such file or directory", "Is a directory", "Permission denied") or "Not a regular
// file". Empty when it is one.
std::string unreadableReason(const Path& path);

// The whole of a regular file (a device or a pipe is refused as unopenable). Raises
// "Cannot open file %s" when it cannot be opened and "Stream read error" when reading fails.
// Allocates only for what the file holds.
std::vector<std::uint8_t> readFile(const Path& path);

// What a save may find at the target's name, and what it does there.
enum class SaveTarget {
    // A file the user keeps (a pattern, a song, a kit, a render): a symbolic link is followed
    // and the file it finally names is replaced, the link staying a link; a file the user may
    // not write (no write permission for the user, or no write permission bit at all, so that
    // the super-user respects it too) and anything that is not a regular file are refused.
    Document,
    // Document, except that a named pipe or a character device (such as /dev/null) is written
    // straight into. Only for an output the user names on the command line.
    DocumentOrStream,
    // A work file of the program's own (in temp/, the recovery copy): whatever stands at the
    // name (a symbolic link, a pipe, a read-only file) is replaced by the new file, never
    // followed and never written into.
    WorkFile,
    // A work file that the program writes anew whenever it needs it (the sounds a render
    // exports into temp/): as WorkFile, but not flushed to the disk, since after a crash it is
    // simply made again. The old file is still replaced only by a complete new one.
    ScratchFile,
};

struct SaveOptions {
    SaveTarget target = SaveTarget::Document;
    // false: a file already standing at the name is kept and the save fails with "Cannot
    // create file %s" (checked again at the rename, so that no file appearing meanwhile is
    // replaced).
    bool replace = true;
};

// The safe save: every file the program writes (pattern files, the pan file, kits, WAV files,
// songs, renders, recovery copies) goes through AtomicFileWriter or writeFileAtomic, so a
// failed or interrupted save never destroys the old file.
//
// AtomicFileWriter writes a file of any length in pieces:
//   1. The constructor looks at the target as SaveOptions says and refuses what may not be
//      replaced. It creates a new hidden file beside the final target, in the same directory
//      (".NAME.PID.NNNNNN.tmp", PID the process's id, so that a leftover of a process that
//      died can be told from a save in progress: removeStaleTempFiles), so that the final
//      rename stays on one file system. Raises "Cannot create file %s" (the target's path)
//      when it cannot, with the reason.
//   2. write() appends bytes, as often as needed; short writes and interruptions are retried.
//      Raises "Stream write error" naming the file and the reason when the disk refuses them.
//   3. commit() gives the new file the owner (where the user may) and the permissions of the
//      file it replaces (if there is one; else 0644 less the umask), flushes it to the disk,
//      closes it, renames it over the target in one step and flushes the directory. Raises
//      "Stream write error" when a flush or the close fails and "Cannot create file %s" when
//      the rename fails. After commit() the writer is spent.
// Whenever the writer ends without a successful commit() (an error, an exception in the
// caller, an early return), the file beside is removed and the target is left as it was.
// A pipe or device written straight into (SaveTarget::DocumentOrStream) has no file beside:
// what was written stays written.
//
// A target with other hard links is replaced by a new file under its name: the other names
// keep the old contents, whole, as a save that fails halfway would leave them.
//
//   fs::AtomicFileWriter out(path);
//   out.write(header);
//   for (...) out.write(block);
//   out.commit();
//
// Not copyable; one thread at a time.
class AtomicFileWriter {
  public:
    explicit AtomicFileWriter(const Path& path, SaveOptions options = {});
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void write(std::span<const std::uint8_t> bytes);
    void write(std::string_view bytes);
    // Bytes written so far.
    std::uint64_t size() const { return written_; }
    // The new file's open descriptor, for an encoder that writes and seeks back by itself
    // (libsndfile's FLAC header); size() counts only what write() wrote. Seekable unless the
    // target is a pipe written straight into. Valid until commit().
    int descriptor() const { return fd_; }
    void commit();

  private:
    void discard();
    [[noreturn]] void failCreate(int errnum);
    [[noreturn]] void failWrite(int errnum);

    Path path_;    // as the caller named it, for messages
    Path target_;  // the file replaced: path_ with its symbolic links followed
    Path temp_;    // the file beside; empty when writing straight into a stream
    SaveOptions options_;
    int fd_ = -1;
    int pendingSlot_ = -1;  // the entry of temp_ in the table removePendingTempFiles reads
    std::uint64_t written_ = 0;
};

// A whole file in one piece, through AtomicFileWriter.
void writeFileAtomic(const Path& path, std::span<const std::uint8_t> bytes,
                     SaveOptions options = {});
void writeFileAtomic(const Path& path, std::string_view bytes, SaveOptions options = {});

// Removes the files beside of every save in progress in this process. Async-signal-safe: for
// a handler of a signal that ends the process (the paths sit in a fixed table; a save whose
// path does not fit it is left to removeStaleTempFiles).
void removePendingTempFiles() noexcept;

// Removes from dir the files beside that saves of processes no longer running left behind
// (".NAME.PID.NNNNNN.tmp" whose PID is gone); with onlyFor, only those of saves of the file of
// that name. Files of running processes, and every other name, stay. Failures are ignored.
void removeStaleTempFiles(const Path& dir, std::string_view onlyFor = {});

// Text files of the program: one value per line, every line ended by CR LF. Reading accepts
// LF alone too, and a last line without an ending.
std::vector<std::string> readLines(const Path& path);
void writeLines(const Path& path, const std::vector<std::string>& lines);
std::string joinLines(const std::vector<std::string>& lines);
std::vector<std::string> splitLines(std::string_view text);

// Copies a regular file into a work file of the program (SaveTarget::WorkFile) through the
// safe save: a failed copy leaves no file, or the old one, at to. With overwrite false an
// existing target is left alone. False when nothing was copied.
bool copyFile(const Path& from, const Path& to, bool overwrite);
// Removes a file; false when it could not be removed (a missing file included).
bool removeFile(const Path& path);

}  // namespace valdorin::fs

namespace valdorin::fs {

// An exclusive advisory lock (flock) on a lock file, held from tryLock until the FileLock is
// destroyed, and released by the system if the process ends. Two FileLocks on one file exclude
// each other whether they are in two processes or in one. The lock file is created when
// missing, never opened through a symbolic link, and stays on disk.
//
//   std::optional<fs::FileLock> lock = fs::FileLock::tryLock(dir / "work.lock");
//   if (!lock) ... someone else holds it ...
class FileLock {
  public:
    // The lock, or nullopt at once when another holds it. Raises "Cannot create file %s" when
    // the lock file cannot be opened.
    static std::optional<FileLock> tryLock(const Path& path);
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

  private:
    explicit FileLock(int fd) : fd_(fd) {}
    void release();
    int fd_ = -1;
};

// Bytes an unprivileged user may still write on the file system that holds dir; nullopt when
// the system cannot tell.
std::optional<std::uint64_t> freeSpace(const Path& dir);
// The file system that holds path, as an identity to compare; nullopt when it cannot be told.
std::optional<std::uint64_t> fileSystemOf(const Path& path);
// The size of a regular file; 0 for anything else or a missing file.
std::uint64_t regularFileSize(const Path& path);

}  // namespace valdorin::fs
