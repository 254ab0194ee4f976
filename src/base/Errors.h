#pragma once
// Errors raised by the program's commands. A command does not catch them: the error ends the
// command where it happened, and the window that ran it shows the message in the error box.
//
// A message about a file keeps the program's own wording on its first line and names the file
// and the reason on a second one:
//   Stream write error
//   /home/me/song.wav: No space left on device
// Texts are program text (Windows-1252, base/Text.h), paths included.

#include <stdexcept>
#include <string>
#include <string_view>

namespace valdorin {

class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A stream that holds less than it says, and a write the disk or a file's layout refuses.
inline constexpr const char* kStreamReadError = "Stream read error";
inline constexpr const char* kStreamWriteError = "Stream write error";

// The system's reason for an error number, in English as every message of the program is
// ("No space left on device", "Permission denied").
std::string systemReason(int errnum);

// message, then "PATH: REASON" on a second line.
std::string fileMessage(std::string_view message, std::string_view path, std::string_view reason);
[[noreturn]] void throwFileError(std::string_view message, std::string_view path,
                                 std::string_view reason);

// "'%s' is not a valid integer value"
[[noreturn]] void throwInvalidInteger(std::string_view text);
// "Cannot open file %s"
[[noreturn]] void throwCannotOpen(std::string_view path, std::string_view reason);
// "Cannot create file %s"
[[noreturn]] void throwCannotCreate(std::string_view path, std::string_view reason);
// "Stream read error" and "Stream write error", naming the file read or written.
[[noreturn]] void throwStreamReadError(std::string_view path, std::string_view reason);
[[noreturn]] void throwStreamWriteError(std::string_view path, std::string_view reason);

// A message cut to what a message box can lay out and a person can read: at most
// kReadableLines lines of at most kReadableLineLength characters. A longer line loses its
// middle ("..."), so that a long file name keeps its folder's start and its own name; lines
// past the limit give way to one "..." line.
inline constexpr std::size_t kReadableLines = 12;
inline constexpr std::size_t kReadableLineLength = 160;
std::string readableMessage(std::string_view message);

}  // namespace valdorin
