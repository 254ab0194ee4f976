/*
 * Turns the mixer's WAV file into the chosen output format. Format names and file extensions map
 * onto AudioFormat. ConvertWav copies a WAV byte for byte; for any other format it decodes the WAV
 * through libsndfile and re-encodes it block by block into the descriptor of an atomic writer. The
 * writer is committed only after every read and write has succeeded and the encoder has been
 * closed.
 */
#include "render/AudioExport.h"

#include <sndfile.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "base/Text.h"

namespace valdorin::render {

namespace {

// This deleter closes the libsndfile handle on every exit from ConvertWav, including exits by
// exception.
struct CloseSndfile {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndFile = std::unique_ptr<SNDFILE, CloseSndfile>;

// A byte-for-byte copy, streamed, as a safe save.
void copyFile(const fs::Path& from, const fs::Path& to, fs::SaveTarget target) {
    std::ifstream in(from, std::ios::binary);
    if (!in)
        throwCannotOpen(fs::textFromPath(from), systemReason(errno));
    fs::AtomicFileWriter writer(to, {.target = target});
    std::vector<char> block(1 << 16);
    // The last read may be short or empty and leaves the stream in its failed state. Its gcount
    // bytes are still written, and then the loop ends.
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        writer.write(std::string_view(block.data(), static_cast<std::size_t>(in.gcount())));
    }
    // Only bad() marks a read error, because reaching the end of the file also sets fail.
    if (in.bad())
        throwStreamReadError(fs::textFromPath(from), systemReason(errno));
    writer.commit();
}

int sndfileFormat(AudioFormat format) {
    switch (format) {
        case AudioFormat::Flac:
            return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        case AudioFormat::Ogg:
            return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        case AudioFormat::Wav:
            break;
    }
    // Wav, and any value outside the listed formats, falls through to 16-bit PCM WAV.
    return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
}

}  // namespace

std::optional<AudioFormat> audioFormatNamed(std::string_view name) {
    if (sameText(name, "wav"))
        return AudioFormat::Wav;
    if (sameText(name, "flac"))
        return AudioFormat::Flac;
    if (sameText(name, "ogg"))
        return AudioFormat::Ogg;
    return std::nullopt;
}

AudioFormat audioFormatOf(const fs::Path& path) {
    const std::string ext = path.extension().string();
    // No extension, or one that is only a dot, gives WAV. Otherwise the leading dot is cut before
    // the name is looked up, so ".FLAC" gives Flac.
    if (ext.size() > 1) {
        if (const auto f = audioFormatNamed(ext.substr(1)); f && *f != AudioFormat::Wav)
            return *f;
    }
    return AudioFormat::Wav;
}

void ConvertWav(const fs::Path& wav, const fs::Path& out, AudioFormat format,
                fs::SaveTarget target) {
    if (format == AudioFormat::Wav) {
        copyFile(wav, out, target);
        return;
    }
    SF_INFO inInfo{};
    SndFile in(sf_open(wav.c_str(), SFM_READ, &inInfo));
    if (!in) {
        const std::string reason = fs::unreadableReason(wav);
        // When no reason is found for the file, libsndfile's last general error text is used.
        throwCannotOpen(fs::textFromPath(wav), reason.empty() ? sf_strerror(nullptr) : reason);
    }

    fs::AtomicFileWriter writer(out, {.target = target});
    SF_INFO outInfo{};
    outInfo.samplerate = inInfo.samplerate;
    outInfo.channels = inInfo.channels;
    outInfo.format = sndfileFormat(format);
    // SF_FALSE means libsndfile leaves the descriptor open when the encoder closes; the descriptor
    // stays with the writer.
    SndFile encoder(sf_open_fd(writer.descriptor(), SFM_WRITE, &outInfo, SF_FALSE));
    if (!encoder)
        throwCannotCreate(fs::textFromPath(out), sf_strerror(nullptr));

    // Whole frames of 16-bit samples, a second or so at a time.
    std::vector<short> block(static_cast<std::size_t>(44100) *
                             static_cast<std::size_t>(inInfo.channels));
    // This is the number of frames per read: the block holds 44100 frames whatever the channel
    // count.
    const sf_count_t frames = static_cast<sf_count_t>(block.size()) / inInfo.channels;
    for (;;) {
        const sf_count_t n = sf_readf_short(in.get(), block.data(), frames);
        // Zero frames ends the loop. Read errors are checked after the loop through sf_error.
        if (n <= 0)
            break;
        if (sf_writef_short(encoder.get(), block.data(), n) != n)
            throwStreamWriteError(fs::textFromPath(out), sf_strerror(encoder.get()));
    }
    if (sf_error(in.get()) != SF_ERR_NO_ERROR)
        throwStreamReadError(fs::textFromPath(wav), sf_strerror(in.get()));
    // The FLAC encoder writes its stream header with the first samples; a silent song has none.
    if (format == AudioFormat::Flac)
        sf_command(encoder.get(), SFC_UPDATE_HEADER_NOW, nullptr, 0);
    // The encoder is closed before the commit, so the file is finished when it is committed.
    encoder.reset();  // finishes the stream
    writer.commit();
}

}  // namespace valdorin::render
