/*
 * Collects every row forEachSongRow hands over, in song order, into one vector for callers needing
 * all rows at once.
 */
#include "render/SongTiming.h"

namespace valdorin::render {

std::vector<SongRow> songRows(std::span<const std::string> compiled) {
    std::vector<SongRow> rows;
    forEachSongRow(compiled, [&rows](const SongRow& row) { rows.push_back(row); });
    return rows;
}

}  // namespace valdorin::render
