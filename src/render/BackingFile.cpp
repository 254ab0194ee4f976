/*
 * Provides a render work file, always created fresh at its path and read and written with
 * positioned calls. BackingFile keeps its own record of the file's size in size_. writeAt pads any
 * gap before pos with a fill byte and grows size_. writeInside writes only within the current
 * size. resize truncates or extends the file. readAt stops every read at size_. The detail helpers
 * retry interrupted calls and turn failures into stream errors that name the file.
 */
#include "render/BackingFile.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileSystem.h"
#include "render/WaveDetail.h"

namespace valdorin::render {

namespace detail {

// Positioned reads and writes on an open descriptor, retried after interruptions.
int64_t preadAll(int fd, int64_t pos, uint8_t* out, int64_t n, const std::string& name) {
    // Returns the number of bytes read, which is less than n only when the end of the file comes
    // first.
    int64_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, out + done, static_cast<size_t>(n - done), pos + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throwStreamReadError(name, systemReason(errno));
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

void pwriteAll(int fd, int64_t pos, const uint8_t* bytes, int64_t n, const std::string& name) {
    int64_t done = 0;
    while (done < n) {
        const ssize_t put = ::pwrite(fd, bytes + done, static_cast<size_t>(n - done), pos + done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            throwStreamWriteError(name, systemReason(errno));
        // A write that takes nothing without an error: the device is full.
        if (put == 0)
            throwStreamWriteError(name, systemReason(ENOSPC));
        done += put;
    }
}

// Only a descriptor that was opened is closed; a negative fd_ means there is none.
Descriptor::~Descriptor() {
    if (fd_ >= 0)
        ::close(fd_);
}

int64_t descriptorSize(int fd, const std::string& name) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throwStreamReadError(name, systemReason(errno));
    return st.st_size;
}

}  // namespace detail

using namespace detail;

std::unique_ptr<BackingFile> BackingFile::create(const std::filesystem::path& path) {
    // The work file is made anew, never opened through what stands at its name: a symbolic
    // link or a hard link to a file elsewhere would have that file overwritten.
    int fd = -1;
    int error = EEXIST;
    // This runs up to four rounds of unlink followed by exclusive create. If a file appears at the
    // name between the two calls, O_EXCL fails with EEXIST and the round repeats.
    for (int attempt = 0; attempt < 4 && fd < 0 && error == EEXIST; ++attempt) {
        // A missing file is not an error. Any other unlink failure ends the attempts with that
        // reason.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            error = errno;
            break;
        }
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0)
            error = errno;
    }
    if (fd < 0)
        throwCannotCreate(fs::textFromPath(path), systemReason(error));
    return std::unique_ptr<BackingFile>(new BackingFile(fd, fs::textFromPath(path)));
}

// size_ starts at the size fstat reports for the descriptor.
BackingFile::BackingFile(int fd, std::string name)
    : fd_(fd), name_(std::move(name)), size_(descriptorSize(fd, name_)) {}

BackingFile::~BackingFile() {
    ::close(fd_);
}

std::int64_t BackingFile::readAt(std::int64_t pos, std::uint8_t* out, std::int64_t n) const {
    // Reading at or past the end, or asking for nothing, returns 0. Otherwise the request is cut
    // off at size_.
    if (pos >= size_ || n <= 0)
        return 0;
    return preadAll(fd_, pos, out, std::min(n, size_ - pos), name_);
}

void BackingFile::padTo(std::int64_t pos, std::uint8_t fill) {
    if (pos <= size_)
        return;
    // The fill block holds at most kCopyBlock bytes and is reused. For example, with size_ 10 and
    // pos 25, a single write of 15 fill bytes brings size_ to 25.
    std::vector<uint8_t> block(static_cast<size_t>(std::min(pos - size_, kCopyBlock)), fill);
    while (size_ < pos) {
        const int64_t n = std::min<int64_t>(pos - size_, static_cast<int64_t>(block.size()));
        pwriteAll(fd_, size_, block.data(), n, name_);
        size_ += n;
    }
}

void BackingFile::writeAt(std::int64_t pos, const std::uint8_t* bytes, std::int64_t n,
                          std::uint8_t fill) {
    if (n <= 0)
        return;
    padTo(pos, fill);
    pwriteAll(fd_, pos, bytes, n, name_);
    // A write that lies inside the file leaves size_ as it is; a write past the end raises size_
    // to pos + n.
    size_ = std::max(size_, pos + n);
}

void BackingFile::resize(std::int64_t size) {
    if (size == size_)
        return;
    int result;
    // ftruncate is retried while it is interrupted, and size_ changes only after it succeeds.
    do
        result = ::ftruncate(fd_, size);
    while (result != 0 && errno == EINTR);
    if (result != 0)
        throwStreamWriteError(name_, systemReason(errno));
    size_ = size;
}

void BackingFile::writeInside(std::int64_t pos, const std::uint8_t* bytes, std::int64_t n) const {
    if (n <= 0)
        return;
    // Unlike writeAt, this never pads or grows the file, so size_ stays the same.
    if (pos < 0 || pos + n > size_)
        throwStreamWriteError(name_, "a write outside the work file");
    pwriteAll(fd_, pos, bytes, n, name_);
}

}  // namespace valdorin::render
