#pragma once
// A sound file opened for reading by the sample importer's rule: a regular file that libsndfile
// reads, with at least one channel, a rate of at least 1 Hz and a known frame count. The
// importer's stream reads it; valdorin-cli takes the rate the importer would take from it.
// Plain code, any thread.

#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace valdorin::platform {

class SoundFile {
  public:
    // Opens the file at path; name is the file name as the user gave it, for the messages.
    // Raises "Cannot open file %s" for a missing file or one that is no regular file, and
    // "Cannot open file %s: <reason>" for one that is no sound file libsndfile reads or whose
    // format has no channel, no rate or a negative frame count.
    SoundFile(const std::string& name, const std::filesystem::path& path);
    ~SoundFile();
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    const SF_INFO& info() const { return info_; }
    // The size of the file, in bytes.
    std::uintmax_t bytes() const { return bytes_; }
    SNDFILE* handle() const { return file_; }
    // Hands the open file over: the caller closes it with sf_close.
    SNDFILE* release();

  private:
    SNDFILE* file_ = nullptr;
    SF_INFO info_{};
    std::uintmax_t bytes_ = 0;
};

}  // namespace valdorin::platform
