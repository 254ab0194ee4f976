#pragma once
// valdorin-cli's song commands that need the whole program directory: rendering a song file
// into one WAV file, and the play list's patterns with their lengths.

#include <filesystem>
#include <iosfwd>
#include <string>

#include "platform/FileSystem.h"
#include "playback/ChannelMutes.h"

namespace valdorin::cli {

// Renders the song file as the program does after starting in programDirectory and opening the
// song with Open Song, from the first play list entry: the kit "power.dxg" with the pans of
// "Panning.dat", the song's sample slots (the others empty), the pattern files and the temp
// directory of programDirectory. The work file "work1.tmp" is left there as the program leaves
// it. progress, when given, hears how far the render is. outTarget: what may stand at outFile's
// name. mutes: the channels left out, as the mute and solo toggles leave them. With stems,
// outFile is a folder that takes one WAV file per used instrument (render::stemFileName).
// Raises the program's messages.
void renderSongFile(const std::filesystem::path& songFile, const std::filesystem::path& outFile,
                    const std::filesystem::path& programDirectory, std::ostream* progress,
                    fs::SaveTarget outTarget = fs::SaveTarget::Document,
                    const playback::ChannelMutes& mutes = {}, bool stems = false);

// One line per play list entry: "NAME" STEPS TEMPO LOOPS SECONDS, the tempo value and the loop
// count as played; then "length SECONDS", the sum. Seconds with three decimals. An entry whose
// pattern cannot be read is named on err with its message; the length is then left out and
// the result is false. So is the entry that takes the song past the length Compile song allows
// (playback/CompileSong.h), and nothing after it is listed.
bool songInfo(const std::filesystem::path& songFile, const std::filesystem::path& programDirectory,
              std::ostream& out, std::ostream& err);

}  // namespace valdorin::cli
