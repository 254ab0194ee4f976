/*
 * Opens a sound file through libsndfile after a readability check, rejects formats lacking
 * channels or a rate or with negative frames, and owns the handle until it is released.
 */
#include "platform/SoundFile.h"

#include <system_error>

#include "base/Errors.h"
#include "platform/FileSystem.h"

namespace valdorin::platform {

SoundFile::SoundFile(const std::string& name, const std::filesystem::path& path) {
    std::error_code ec;
    // The error-code form keeps a missing file from raising here, before the readability check
    // names why.
    bytes_ = std::filesystem::file_size(path, ec);
    if (const std::string reason = fs::unreadableReason(path); !reason.empty())
        throwCannotOpen(name, reason);
    file_ = sf_open(path.c_str(), SFM_READ, &info_);
    if (file_ == nullptr) {
        // The file is there but is no sound file libsndfile can read.
        throwCannotOpen(name, sf_strerror(nullptr));
    }
    if (info_.channels < 1 || info_.samplerate < 1 || info_.frames < 0) {
        // Closed before raising, since a throwing constructor runs no destructor.
        sf_close(file_);
        file_ = nullptr;
        throwCannotOpen(name, "The sound format is not supported");
    }
}

SoundFile::~SoundFile() {
    if (file_ != nullptr)
        sf_close(file_);
}

SNDFILE* SoundFile::release() {
    SNDFILE* file = file_;
    file_ = nullptr;
    return file;
}

}  // namespace valdorin::platform
