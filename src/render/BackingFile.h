#pragma once
// The POSIX file I/O under TWave: positioned reads and writes retried after interruptions, and
// the backing file of file-backed mode. Not for use outside src/render.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace valdorin::render {

namespace detail {

// name is the file's name (program text) for the messages.
// Reads up to n bytes at pos; fewer only at the end of the file. "Stream read error".
std::int64_t preadAll(int fd, std::int64_t pos, std::uint8_t* out, std::int64_t n,
                      const std::string& name);
// Writes all n bytes at pos. "Stream write error".
void pwriteAll(int fd, std::int64_t pos, const std::uint8_t* bytes, std::int64_t n,
               const std::string& name);
// The size of an open file. "Stream read error".
std::int64_t descriptorSize(int fd, const std::string& name);

// Closes the descriptor it holds when it goes.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor();
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace detail

// The backing file of file-backed mode: sample bytes from its first byte, no header.
class BackingFile {
  public:
    // Creates path anew, open for reading and writing: whatever stood at the name (a symbolic
    // link included) is removed first, never written through. "Cannot create file %s".
    static std::unique_ptr<BackingFile> create(const std::filesystem::path& path);
    ~BackingFile();
    BackingFile(const BackingFile&) = delete;
    BackingFile& operator=(const BackingFile&) = delete;

    std::int64_t size() const { return size_; }
    // The file's name, program text, for messages.
    const std::string& name() const { return name_; }
    // Up to n bytes at pos; fewer past the end of the file.
    std::int64_t readAt(std::int64_t pos, std::uint8_t* out, std::int64_t n) const;
    // Grows the file up to pos with fill bytes (silence).
    void padTo(std::int64_t pos, std::uint8_t fill);
    // Writes bytes at pos; a gap between the end of the file and pos is filled first.
    void writeAt(std::int64_t pos, const std::uint8_t* bytes, std::int64_t n, std::uint8_t fill);
    // Sets the file's size: it grows with zero bytes, without writing them, or is cut short.
    // "Stream write error".
    void resize(std::int64_t size);
    // Writes bytes at pos, all of them inside the file: the size does not change, so calls on
    // separate ranges may run side by side.
    void writeInside(std::int64_t pos, const std::uint8_t* bytes, std::int64_t n) const;

  private:
    BackingFile(int fd, std::string name);
    int fd_;
    std::string name_;
    std::int64_t size_;
};

}  // namespace valdorin::render
