/*
 * Composes the program's error messages and raises them as Error. The file helpers pass through
 * fileMessage, which puts the program's wording on the first line and "PATH: REASON" on the
 * second. systemReason supplies that reason from an errno value, and readableMessage trims any
 * finished message to a size a message box can show.
 */
#include "base/Errors.h"

#include <cstring>

namespace valdorin {

// strerrordesc_np, a glibc call, gives null for a number it does not know; that case falls through
// to "Unknown error" followed by the number.
std::string systemReason(int errnum) {
    // strerrordesc_np is not translated: the messages around it are English whatever the
    // locale the windows set.
    if (const char* text = strerrordesc_np(errnum))
        return text;
    return "Unknown error " + std::to_string(errnum);
}

std::string fileMessage(std::string_view message, std::string_view path, std::string_view reason) {
    std::string text(message);
    text += '\n';
    text += path;
    text += ": ";
    text += reason;
    return text;
}

void throwFileError(std::string_view message, std::string_view path, std::string_view reason) {
    throw Error(fileMessage(message, path, reason));
}

void throwInvalidInteger(std::string_view text) {
    throw Error("'" + std::string(text) + "' is not a valid integer value");
}

void throwCannotOpen(std::string_view path, std::string_view reason) {
    throwFileError("Cannot open file " + std::string(path), path, reason);
}

void throwCannotCreate(std::string_view path, std::string_view reason) {
    throwFileError("Cannot create file " + std::string(path), path, reason);
}

void throwStreamReadError(std::string_view path, std::string_view reason) {
    throwFileError("Stream read error", path, reason);
}

void throwStreamWriteError(std::string_view path, std::string_view reason) {
    throwFileError("Stream write error", path, reason);
}

std::string readableMessage(std::string_view message) {
    constexpr std::string_view kElided = "...";
    // With 160 characters per line, the head keeps 78 characters and the tail 79, so a
    // 200-character line becomes 78 + "..." + 79 = 160 characters.
    constexpr std::size_t kHead = (kReadableLineLength - kElided.size()) / 2;
    constexpr std::size_t kTail = kReadableLineLength - kElided.size() - kHead;
    std::string text;
    std::size_t lines = 0;
    std::size_t start = 0;
    // The <= makes the text after the last newline count as a line even when it is empty, so "a\n"
    // comes back as "a\n" and an empty message comes back empty.
    while (start <= message.size()) {
        std::size_t end = message.find('\n', start);
        if (end == std::string_view::npos)
            end = message.size();
        if (lines > 0)
            text += '\n';
        // The twelfth line becomes "..." only when more text follows it. A message of exactly
        // twelve lines is kept whole, while one of thirteen keeps eleven lines and ends with
        // "...".
        if (++lines == kReadableLines && end < message.size()) {
            text += kElided;
            break;
        }
        const std::string_view line = message.substr(start, end - start);
        if (line.size() <= kReadableLineLength) {
            text += line;
        } else {
            text += line.substr(0, kHead);
            text += kElided;
            text += line.substr(line.size() - kTail);
        }
        start = end + 1;
    }
    return text;
}

}  // namespace valdorin
