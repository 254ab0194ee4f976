#pragma once
// The rendered song in other audio formats: the 16-bit WAV the mixer writes, encoded through
// libsndfile as FLAC (lossless: it decodes to exactly the WAV's samples) or Ogg Vorbis.

#include <optional>
#include <string_view>

#include "platform/FileSystem.h"

namespace valdorin::render {

enum class AudioFormat { Wav, Flac, Ogg };

// "wav", "flac" or "ogg" (letter case ignored); nullopt for anything else.
std::optional<AudioFormat> audioFormatNamed(std::string_view name);
// By the file name's extension: ".flac" FLAC, ".ogg" Ogg Vorbis, anything else WAV.
AudioFormat audioFormatOf(const fs::Path& path);

// Encodes the WAV file wav into out in format (a WAV is copied as it is). out is written through
// the safe save (target says what may stand at its name). Raises "Cannot open file %s" for a
// WAV file that cannot be read, "Cannot create file %s" when out cannot be written and the
// stream errors naming the file.
void ConvertWav(const fs::Path& wav, const fs::Path& out, AudioFormat format,
                fs::SaveTarget target = fs::SaveTarget::Document);

}  // namespace valdorin::render
