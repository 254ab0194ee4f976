#include "platform/FileSystem.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Errors.h"
#include "base/Text.h"

namespace valdorin::fs {

Path pathFromText(std::string_view text) {
    return Path(toUtf8(text));
}

std::string textFromPath(const Path& path) {
    return fromUtf8(path.string());
}

namespace {

// The reason given for a pipe, a device or a socket where a file is wanted.
constexpr std::string_view kNotRegular = "Not a regular file";

std::vector<Path> sortedEntries(const Path& dir) {
    std::vector<Path> entries;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir.empty() ? Path(".") : dir, ec), end;
         !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

}  // namespace

std::optional<Path> findCaseBlind(const Path& dir, std::string_view name) {
    std::error_code ec;
    const Path exact = dir / Path(std::string(name));
    if (std::filesystem::exists(exact, ec))
        return exact;
    const std::string wanted = fromUtf8(name);
    for (const auto& entry : sortedEntries(dir))
        if (sameText(fromUtf8(entry.filename().string()), wanted))
            return entry;
    return std::nullopt;
}

Path resolveCaseBlind(const Path& path) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
        return path;
    const Path parent = path.has_parent_path() ? path.parent_path() : Path(".");
    if (auto found = findCaseBlind(parent, path.filename().string())) {
        return path.has_parent_path() ? *found : Path(found->filename());
    }
    return path;
}

std::vector<std::string> listWithExtension(const Path& dir, std::string_view ext) {
    std::vector<std::string> names;
    const std::string wanted = fromUtf8(ext);
    for (const auto& entry : sortedEntries(dir)) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(entry, ec))
            continue;
        const std::string name = entry.filename().string();
        if (name.size() >= wanted.size() &&
            sameText(fromUtf8(name.substr(name.size() - wanted.size())), wanted))
            names.push_back(name);
    }
    return names;
}

bool fileExists(const Path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

std::string unreadableReason(const Path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return systemReason(errno);
    if (S_ISDIR(st.st_mode))
        return systemReason(EISDIR);
    if (!S_ISREG(st.st_mode))
        return std::string(kNotRegular);
    if (::access(path.c_str(), R_OK) != 0)
        return systemReason(errno);
    return "";
}

std::vector<std::uint8_t> readFile(const Path& path) {
    const std::string name = textFromPath(path);
    // Only regular files: a device or a pipe could block the open or feed bytes for ever.
    // O_NONBLOCK keeps the open itself from waiting on a pipe's writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throwCannotOpen(name, systemReason(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throwCannotOpen(name, systemReason(errno));
    if (S_ISDIR(st.st_mode))
        throwCannotOpen(name, systemReason(EISDIR));
    if (!S_ISREG(st.st_mode))
        throwCannotOpen(name, kNotRegular);
    std::vector<std::uint8_t> bytes;
    // The size only sizes the first allocation: what is read is what the file holds.
    bytes.reserve(static_cast<std::size_t>(
        std::min<std::int64_t>(std::max<std::int64_t>(st.st_size, 0), std::int64_t{1} << 26)));
    std::uint8_t chunk[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throwStreamReadError(name, systemReason(errno));
        if (n == 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
}

// ---- the files beside of saves in progress --------------------------------------------------

namespace {

// The table a signal handler reads: each entry free (0), being filled (1) or holding the
// absolute path of a file beside (2). Fixed in size so that the handler allocates nothing.
constexpr int kPendingEntries = 32;
struct PendingTemp {
    std::atomic<int> state{0};
    char path[PATH_MAX];
};
PendingTemp g_pending[kPendingEntries];
static_assert(std::atomic<int>::is_always_lock_free);

int notePending(const Path& temp) {
    std::error_code ec;
    const std::string path = std::filesystem::absolute(temp, ec).native();
    if (ec || path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < kPendingEntries; ++i) {
        int expected = 0;
        if (g_pending[i].state.compare_exchange_strong(expected, 1)) {
            std::memcpy(g_pending[i].path, path.c_str(), path.size() + 1);
            g_pending[i].state.store(2);
            return i;
        }
    }
    return -1;
}

void forgetPending(int& entry) {
    if (entry >= 0)
        g_pending[entry].state.store(0);
    entry = -1;
}

constexpr std::string_view kTempSuffix = ".tmp";
constexpr int kTempDigits = 6;

// The longest part of a target's name that goes into the name beside: the rest of the name
// (a dot, the PID, the number, ".tmp") must still fit the file system's 255 bytes.
constexpr std::size_t kTempNameRoom = 200;

// ".NAME.": how the names beside of a file named name begin.
std::string tempNamePrefix(std::string_view name) {
    if (name.size() > kTempNameRoom) {
        std::size_t cut = kTempNameRoom;
        // Not inside a UTF-8 character.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name = name.substr(0, cut);
    }
    return "." + std::string(name) + ".";
}

std::string tempName(const Path& target) {
    thread_local std::mt19937 rng{std::random_device{}()};
    char number[kTempDigits + 1];
    std::snprintf(number, sizeof number, "%06u", static_cast<unsigned>(rng() % 1000000));
    return tempNamePrefix(target.filename().native()) + std::to_string(::getpid()) + "." + number +
           std::string(kTempSuffix);
}

// The PID in a name made by tempName; nullopt for any other name.
std::optional<pid_t> tempNamePid(std::string_view name) {
    if (name.size() < 2 || name.front() != '.' || !name.ends_with(kTempSuffix))
        return std::nullopt;
    name.remove_suffix(kTempSuffix.size());
    const auto digitsAfterLastDot = [](std::string_view& rest) -> std::optional<std::string_view> {
        const std::size_t dot = rest.rfind('.');
        if (dot == std::string_view::npos || dot + 1 == rest.size())
            return std::nullopt;
        const std::string_view digits = rest.substr(dot + 1);
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        rest = rest.substr(0, dot);
        return digits;
    };
    const auto number = digitsAfterLastDot(name);
    if (!number || number->size() != kTempDigits)
        return std::nullopt;
    const auto pid = digitsAfterLastDot(name);
    // What is left is "." and the target's name.
    if (!pid || pid->size() > 9 || name.size() < 2)
        return std::nullopt;
    pid_t value = 0;
    for (const char c : *pid)
        value = value * 10 + (c - '0');
    if (value <= 0)
        return std::nullopt;
    return value;
}

// path with its symbolic links followed to the name that is not one (which need not exist).
// Raises "Cannot create file %s" for a loop of links.
Path followLinks(const Path& path) {
    Path at = path;
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(at, ec)))
            return at;
        const Path to = std::filesystem::read_symlink(at, ec);
        if (ec)
            return at;
        at = to.is_absolute() ? to : at.parent_path() / to;
    }
    throwCannotCreate(textFromPath(path), systemReason(ELOOP));
}

// Whether the user may write a regular file. Beyond the system's answer, a file without any
// write permission bit counts as read-only for the super-user too: someone made it so.
int writeRefusal(const Path& file, const struct stat& st) {
    if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0)
        return errno;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return EACCES;
    return 0;
}

}  // namespace

void removePendingTempFiles() noexcept {
    for (auto& entry : g_pending)
        if (entry.state.load() == 2)
            ::unlink(entry.path);
}

void removeStaleTempFiles(const Path& dir, std::string_view onlyFor) {
    const std::string prefix = onlyFor.empty() ? std::string() : tempNamePrefix(onlyFor);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir.empty() ? Path(".") : dir, ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().native();
        const auto pid = tempNamePid(name);
        if (!pid || *pid == ::getpid() || !name.starts_with(prefix))
            continue;
        std::error_code typeError;
        if (!it->is_regular_file(typeError) || it->is_symlink(typeError))
            continue;
        // ESRCH: no such process. EPERM means one runs (of another user): its file stays.
        if (::kill(*pid, 0) != 0 && errno == ESRCH)
            ::unlink(it->path().c_str());
    }
}

// ---- the safe save ------------------------------------------------------------------------

AtomicFileWriter::AtomicFileWriter(const Path& path, SaveOptions options)
    : path_(path), target_(path), options_(options) {
    const bool workFile =
        options_.target == SaveTarget::WorkFile || options_.target == SaveTarget::ScratchFile;
    if (!workFile)
        target_ = followLinks(path);
    struct stat st {};
    if (::lstat(target_.c_str(), &st) == 0) {
        if (!options_.replace)
            failCreate(EEXIST);
        const bool stream = S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode);
        if (S_ISDIR(st.st_mode)) {
            failCreate(EISDIR);
        } else if (workFile) {
            // Whatever stands at a work file's name goes at the rename.
        } else if (stream && options_.target == SaveTarget::DocumentOrStream) {
            // Written straight into; a pipe waits here for its reader.
            do
                fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            while (fd_ < 0 && errno == EINTR);
            if (fd_ < 0)
                failCreate(errno);
            struct stat opened {};
            if (::fstat(fd_, &opened) != 0 ||
                !(S_ISFIFO(opened.st_mode) || S_ISCHR(opened.st_mode))) {
                ::close(fd_);
                fd_ = -1;
                throwFileError("Cannot create file " + textFromPath(path_), textFromPath(target_),
                               kNotRegular);
            }
            return;
        } else if (!S_ISREG(st.st_mode)) {
            throwFileError("Cannot create file " + textFromPath(path_), textFromPath(target_),
                           kNotRegular);
        } else if (const int refusal = writeRefusal(target_, st)) {
            failCreate(refusal);
        }
    } else if (errno != ENOENT) {
        failCreate(errno);
    }

    const Path dir = target_.has_parent_path() ? target_.parent_path() : Path(".");
    // A name already taken (a leftover of a crash) is passed over for another.
    int error = EEXIST;
    for (int attempt = 0; attempt < 16 && fd_ < 0 && error == EEXIST; ++attempt) {
        temp_ = dir / tempName(target_);
        // Noted before it exists, so that a signal arriving right after the creation finds it.
        pendingSlot_ = notePending(temp_);
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            error = errno;
            forgetPending(pendingSlot_);
        }
    }
    if (fd_ < 0) {
        temp_.clear();
        failCreate(error);
    }
}

AtomicFileWriter::~AtomicFileWriter() {
    discard();
}

void AtomicFileWriter::failCreate(int errnum) {
    throwFileError("Cannot create file " + textFromPath(path_), textFromPath(target_),
                   systemReason(errnum));
}

void AtomicFileWriter::failWrite(int errnum) {
    discard();
    throwStreamWriteError(textFromPath(path_), systemReason(errnum));
}

void AtomicFileWriter::discard() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temp_.empty())
        ::unlink(temp_.c_str());
    temp_.clear();
    forgetPending(pendingSlot_);
}

void AtomicFileWriter::write(std::span<const std::uint8_t> bytes) {
    write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void AtomicFileWriter::write(std::string_view bytes) {
    if (fd_ < 0)
        throwStreamWriteError(textFromPath(path_), systemReason(EBADF));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failWrite(errno);
        // A write that takes nothing without an error: the device is full.
        if (n == 0)
            failWrite(ENOSPC);
        done += static_cast<std::size_t>(n);
    }
    written_ += done;
}

void AtomicFileWriter::commit() {
    if (fd_ < 0)
        throwStreamWriteError(textFromPath(path_), systemReason(EBADF));
    if (temp_.empty()) {
        // A pipe or a device: nothing to flush to a disk (fsync refuses it) or to rename.
        const int closed = ::close(fd_);
        fd_ = -1;
        if (closed != 0 && errno != EINTR)
            throwStreamWriteError(textFromPath(path_), systemReason(errno));
        return;
    }
    // The owner (where the user may give it: EPERM is no error) and the permissions of the
    // file being replaced; set-id bits are not carried over to new contents.
    struct stat old {};
    if (::lstat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        if (::fchown(fd_, old.st_uid, old.st_gid) != 0) {
            // Not the owner, or not allowed to give the file away: it stays the user's.
        }
        ::fchmod(fd_, old.st_mode & 0777);
    }
    const bool durable = options_.target != SaveTarget::ScratchFile;
    if (durable && ::fsync(fd_) != 0)
        failWrite(errno);
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0 && errno != EINTR)
        failWrite(errno);

    int renamed = 0;
    if (options_.replace) {
        renamed = ::rename(temp_.c_str(), target_.c_str());
    } else {
        renamed = ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
        // A file system without the flag: link() does not replace either.
        if (renamed != 0 && errno == EINVAL) {
            renamed = ::link(temp_.c_str(), target_.c_str());
            if (renamed == 0)
                ::unlink(temp_.c_str());
        }
    }
    if (renamed != 0) {
        const int error = errno;
        discard();
        failCreate(error);
    }
    temp_.clear();
    forgetPending(pendingSlot_);

    // The new name itself must reach the disk too.
    if (!durable)
        return;
    const Path dir = target_.has_parent_path() ? target_.parent_path() : Path(".");
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        const int synced = ::fsync(dirFd);
        const int error = errno;
        ::close(dirFd);
        // Some file systems cannot flush a directory (EINVAL): nothing more can be done there.
        if (synced != 0 && error != EINVAL && error != EROFS)
            throwStreamWriteError(textFromPath(path_), systemReason(error));
    }
}

void writeFileAtomic(const Path& path, std::span<const std::uint8_t> bytes, SaveOptions options) {
    AtomicFileWriter out(path, options);
    out.write(bytes);
    out.commit();
}

void writeFileAtomic(const Path& path, std::string_view bytes, SaveOptions options) {
    AtomicFileWriter out(path, options);
    out.write(bytes);
    out.commit();
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

std::vector<std::string> readLines(const Path& path) {
    const auto bytes = readFile(path);
    return splitLines(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void writeLines(const Path& path, const std::vector<std::string>& lines) {
    writeFileAtomic(path, joinLines(lines));
}

bool copyFile(const Path& from, const Path& to, bool overwrite) {
    try {
        const int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return false;
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{fd};
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        AtomicFileWriter out(to, {.target = SaveTarget::WorkFile, .replace = overwrite});
        std::vector<std::uint8_t> block(1 << 16);
        for (;;) {
            const ssize_t n = ::read(fd, block.data(), block.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            if (n == 0)
                break;
            out.write(std::span<const std::uint8_t>(block.data(), static_cast<std::size_t>(n)));
        }
        out.commit();
        return true;
    } catch (const Error&) {
        return false;
    }
}

bool removeFile(const Path& path) {
    std::error_code ec;
    return std::filesystem::remove(path, ec) && !ec;
}

}  // namespace valdorin::fs

namespace valdorin::fs {

std::optional<FileLock> FileLock::tryLock(const Path& path) {
    int fd = -1;
    do
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throwCannotCreate(textFromPath(path), systemReason(errno));
    int locked = -1;
    do
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return std::nullopt;
        throwCannotCreate(textFromPath(path), systemReason(error));
    }
    return FileLock(fd);
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileLock::~FileLock() {
    release();
}

void FileLock::release() {
    if (fd_ < 0)
        return;
    // Closing the only descriptor of the open file releases the lock.
    ::close(fd_);
    fd_ = -1;
}

std::optional<std::uint64_t> freeSpace(const Path& dir) {
    std::error_code ec;
    const std::filesystem::space_info info = std::filesystem::space(dir, ec);
    if (ec || info.available == static_cast<std::uintmax_t>(-1))
        return std::nullopt;
    return info.available;
}

std::optional<std::uint64_t> fileSystemOf(const Path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(st.st_dev);
}

std::uint64_t regularFileSize(const Path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace valdorin::fs
