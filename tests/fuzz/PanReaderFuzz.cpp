// libFuzzer target: the pan file reader on arbitrary bytes. Every line is read and none raises:
// a bad line leaves its instrument centred and is named; the pans read write and read back
// unchanged and without a problem. A crash, a sanitizer report, an exception or a hang is a
// finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/Text.h"
#include "core/PanFile.h"
#include "platform/FileSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace valdorin;
    const auto lines = fs::splitLines(std::string_view(reinterpret_cast<const char*>(data), size));
    const PanReading read = readPanLines(lines, "Panning.dat");
    bool anyBad = false;
    for (int i = 1; i <= kPanCount; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const auto value = tryStrToInt(at < lines.size() ? std::string_view(lines[at]) : "");
        if (read.pans[at - 1] != value.value_or(0))
            __builtin_trap();
        anyBad = anyBad || !value;
    }
    if (read.problems.empty() == anyBad)
        __builtin_trap();
    const PanReading back =
        readPanLines(fs::splitLines(fs::joinLines(panFileLines(read.pans))), "Panning.dat");
    if (back.pans != read.pans || !back.problems.empty())
        __builtin_trap();
    return 0;
}
