/*
 * Turns the sixteen pans into the pan file's lines and back; reading collects one message per bad
 * line instead of stopping at the first.
 */
#include "core/PanFile.h"

#include "base/Errors.h"
#include "base/Text.h"

namespace valdorin {

std::vector<std::string> panFileLines(const Pans& pans) {
    std::vector<std::string> lines;
    lines.reserve(kPanCount + 1);
    lines.emplace_back("0");
    for (int pan : pans)
        lines.push_back(std::to_string(pan));
    return lines;
}

int panFromLines(const std::vector<std::string>& lines, int instrument) {
    const auto i = static_cast<std::size_t>(instrument);
    // An index past the file's end reads as empty text, so a short file fails with the same
    // strToInt error.
    return strToInt(i < lines.size() ? std::string_view(lines[i]) : std::string_view());
}

PanReading readPanLines(const std::vector<std::string>& lines, std::string_view fileName) {
    PanReading read;
    for (int i = 1; i <= kPanCount; ++i) {
        try {
            read.pans[i - 1] = panFromLines(lines, i);
        } catch (const Error& e) {
            if (!read.problems.empty())
                read.problems += '\n';
            read.problems +=
                std::string(fileName) + ", line " + std::to_string(i + 1) + ": " + e.what();
        }
    }
    return read;
}

}  // namespace valdorin
