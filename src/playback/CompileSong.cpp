/*
 * Builds the compiled song: compileSong reads each play-list entry's pattern file from the start
 * entry on, and hands its lines to compilePattern. compilePattern reads length, tempo and loops
 * through readPlayedPattern while the grid and the view are updated, checks the block's size
 * against kMaxCompiledLines, then appends the block. blockLineCount saturates instead of
 * overflowing, so checkSongLength can compare sizes safely. The end line is appended only after
 * every entry compiled; an error leaves out ending with the blocks finished so far.
 */
#include "playback/CompileSong.h"

#include <algorithm>

#include "base/Errors.h"
#include "base/Text.h"
#include "core/Tempo.h"
#include "song/PatternFile.h"

namespace valdorin::playback {

namespace {

// Each loop pass repeats every step row: length 16 with 2 loops gives "//", the tempo and 6 x 16 x
// 2 cells, 194 lines.
void appendBlock(const GridTable& grid, const PlayedPattern& pattern,
                 std::vector<std::string>& out) {
    out.emplace_back(kTempoMark);
    out.push_back(std::to_string(pattern.tempo));
    for (int pass = 0; pass < pattern.loops; ++pass)
        for (int r = 2; r <= pattern.length + 1; ++r)
            for (int c = 1; c <= kRowCells; ++c)
                out.push_back(grid.cell(c, r));
}

}  // namespace

long long blockLineCount(int length, int loops) {
    const long long perLoop = static_cast<long long>(kRowCells) * std::max(length, 0);
    const long long passes = std::max(loops, 0);
    // Tests by division so that the product cannot overflow: for length 16, perLoop is 96,
    // (1000000 - 2) / 96 is 10416, and 10417 loops return the saturated value.
    if (perLoop != 0 && passes > (kMaxCompiledLines - 2) / perLoop)
        return kMaxCompiledLines + 1;
    return 2 + perLoop * passes;
}

void checkSongLength(long long linesBefore, long long blockLines) {
    // The 1 kept back is for the end line: with no lines before, a block of 999999 lines passes
    // and one of 1000000 throws.
    if (blockLines > kMaxCompiledLines - 1 - linesBefore)
        throw Error("The song is too long to be played (more than " +
                    std::to_string(kMaxCompiledLines) + " lines)");
}

PlayedPattern readPlayedPattern(const std::vector<std::string>& lines, std::string_view fileName,
                                GridTable* grid, CompileView& view) {
    PlayedPattern played;
    played.length = song::readPatternLength(lines, fileName);
    if (grid != nullptr)
        song::copyGridBlock(lines, played.length, *grid);
    // The tempo is read and shown before the loop line, so when the loop line is bad the view
    // still shows this pattern's tempo.
    played.tempo = clampTempo(song::readTempoLine(lines, played.length));
    view.tempoRead(played.tempo);
    // A loop count below 1, zero or negative, plays once.
    played.loops = std::max(1, song::readLoopLine(lines, played.length));
    view.loopCountRead(played.loops);
    return played;
}

PlayedPattern readPlayedPattern(const std::vector<std::string>& lines, std::string_view fileName) {
    CompileView quiet;
    return readPlayedPattern(lines, fileName, nullptr, quiet);
}

void compilePattern(const std::vector<std::string>& lines, std::string_view fileName,
                    GridTable& grid, std::vector<std::string>& out, CompileView& view) {
    const PlayedPattern pattern = readPlayedPattern(lines, fileName, &grid, view);
    view.patternRead(grid);
    // Checked before anything is appended, so a block that is too long adds no lines to out.
    checkSongLength(static_cast<long long>(out.size()),
                    blockLineCount(pattern.length, pattern.loops));
    const auto firstLine = static_cast<long long>(out.size());
    appendBlock(grid, pattern, out);
    view.blockCompiled(pattern, firstLine);
}

CompileResult compileSong(const SongSource& source, GridTable& grid, std::vector<std::string>& out,
                          CompileView& view) {
    CompileResult result;
    const int entries = static_cast<int>(source.playList.size());
    // A selection out of range starts from the first entry, as no selection does.
    result.start = source.selected >= 0 && source.selected < entries ? source.selected : 0;
    // An empty play list returns without appending anything, not even the end line.
    if (entries == 0)
        return result;
    for (int k = result.start; k < entries; ++k) {
        const std::string& entry = source.playList[static_cast<std::size_t>(k)];
        const std::vector<std::string> lines =
            song::readEntryPatternFile(source.programDirectory, entry);
        // Errors name the file as the entry plus the pattern extension.
        compilePattern(lines, entry + std::string(song::kPatternExtension), grid, out, view);
    }
    out.emplace_back(kEndLine);
    result.compiled = true;
    return result;
}

CompileResult compileSong(const SongSource& source, GridTable& grid,
                          std::vector<std::string>& out) {
    CompileView quiet;
    return compileSong(source, grid, out, quiet);
}

}  // namespace valdorin::playback
