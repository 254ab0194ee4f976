/*
 * Plays a sound file through the shared audio engine. SetFileName opens the file, keeps its first
 * second decoded in memory and hands the engine a StreamCore, which is also registered for reading
 * when the head does not cover the whole sound. The UI side keeps its own copies of frequency,
 * pan, volume and the playing flag. It pushes changes to the core through atomics, or through
 * commands posted to the engine that are stamped with the engine's start frame and the current
 * tick's timer. A play serial lets Playing tell the current play from an earlier one that ended.
 */
#include "platform/audio/AudioFileStream.h"

#include <sndfile.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/Errors.h"
#include "base/RiffWave.h"
#include "platform/FileSystem.h"
#include "platform/SoundFile.h"
#include "platform/audio/Engine.h"
#include "platform/audio/Units.h"

namespace valdorin::audio {

using detail::Command;
using detail::Engine;
using detail::StreamCore;
using detail::StreamEvent;

namespace {

int bitsOf(int format) {
    // This is the bit depth given in the reported wave format; any subformat not listed,
    // compressed ones included, counts as 16.
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
            return 8;
        case SF_FORMAT_PCM_24:
            return 24;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
            return 32;
        case SF_FORMAT_DOUBLE:
            return 64;
        default:
            return 16;
    }
}

// The first second of a file is kept in memory, so that a restart sounds at once while the
// reader seeks.
std::int64_t headLength(const SF_INFO& info, std::uintmax_t fileBytes) {
    // The head is one second of frames, with the rate clamped to 1..192000, further bounded by the
    // frame count and by the file's byte size, so a header claiming far more frames than the file
    // holds cannot size a huge buffer. For example, a 10 s file at 44100 Hz gives a head of 44100
    // frames.
    const std::int64_t second = std::clamp(info.samplerate, 1, 192000);
    return std::min<std::int64_t>({info.frames, second, static_cast<std::int64_t>(fileBytes)});
}

}  // namespace

struct AudioFileStream::Impl {
    explicit Impl(SoundDevice& d) : device(d) {}
    SoundDevice& device;
    std::string fileName;
    std::shared_ptr<StreamCore> core;
    WaveFormat format;
    int frequency = 0;
    int pan = 0;
    int volume = 0;
    bool playing = false;
    std::uint32_t serial = 0;

    // Events carry engine.startFrame() and the engine's tick timer, so starts made inside a tick
    // can be taken back by cancelTimerStarts; the serial ties the event to one Play call.
    void post(StreamEvent::Type type, std::int64_t position = 0) {
        Engine& engine = Engine::get();
        Command c;
        c.type = Command::Type::StreamEvent;
        c.stream = core.get();
        c.event.type = type;
        c.event.frame = engine.startFrame();
        c.frame = c.event.frame;
        c.timer = engine.tickTimer;
        c.event.position = position;
        c.event.serial = serial;
        engine.post(c);
    }

    void applyLevels() {
        const StereoGain g = levelGains(pan, volume);
        core->gainLeft.store(g.left);
        core->gainRight.store(g.right);
    }

    // The core is dropped from the reader first. The Retained copy travels with the command so
    // that the core outlives this reference until the engine has let it go.
    void close() {
        if (!core)
            return;
        Engine& engine = Engine::get();
        engine.removeReaderStream(core.get());
        Command c;
        c.type = Command::Type::RemoveStream;
        c.stream = core.get();
        c.keep = new detail::Retained(core);
        engine.post(c);
        core.reset();
    }
};

AudioFileStream::AudioFileStream(SoundDevice& device) : impl_(std::make_unique<Impl>(device)) {}

AudioFileStream::~AudioFileStream() {
    // close talks to the engine, so it is skipped once the engine is no longer alive.
    if (Engine::alive())
        impl_->close();
}

void AudioFileStream::SetFileName(const std::string& path) {
    Impl& s = *impl_;
    // Everything is reset before opening, so a file that raises leaves the stream empty and
    // HasSound false.
    s.close();
    s.fileName.clear();
    s.frequency = 0;
    s.pan = 0;
    s.volume = 0;
    s.playing = false;

    // The path is resolved case-blind; SoundFile raises for a missing, unreadable or unsupported
    // file.
    platform::SoundFile opened(path, fs::resolveCaseBlind(fs::pathFromText(path)));
    const SF_INFO& info = opened.info();
    SNDFILE* file = opened.handle();
    // At most two channels are kept; extra channels are dropped when the head is copied below.
    const int channels = std::min(info.channels, 2);
    std::int64_t headFrames = headLength(info, opened.bytes());
    std::vector<float> raw(static_cast<std::size_t>(headFrames) * info.channels);
    const sf_count_t got = headFrames > 0 ? sf_readf_float(file, raw.data(), headFrames) : 0;
    std::int64_t frames = info.frames;
    // A short read shrinks both the head and the total length to what was read. For example, a
    // header of 1000 frames with 600 read sets frames to 600, and no file is handed to the core.
    if (got < headFrames) {
        // The file holds less than its header says.
        headFrames = std::max<sf_count_t>(got, 0);
        frames = headFrames;
    }
    std::vector<float> head(static_cast<std::size_t>(headFrames) * channels);
    // De-interleaves by keeping the first `channels` samples of each frame: for a 6-channel file,
    // samples 0 and 1 of every frame.
    for (std::int64_t i = 0; i < headFrames; ++i)
        for (int c = 0; c < channels; ++c)
            head[i * channels + c] = raw[static_cast<std::size_t>(i) * info.channels + c];

    // The reader keeps the file open when the head does not hold the whole sound.
    auto core = std::make_shared<StreamCore>(frames > headFrames ? opened.release() : nullptr,
                                             info.channels, channels, info.samplerate, frames,
                                             std::move(head), headFrames);
    core->device = s.device.Id();
    // Streams on a device without global focus are muted while the program is inactive.
    core->muteWhenInactive.store(!s.device.GlobalFocus());

    s.core = core;
    s.fileName = path;
    s.format = WaveFormat::pcm(info.samplerate, info.channels, bitsOf(info.format));
    // Float and double files are reported with the float format tag rather than PCM.
    if ((info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT ||
        (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_DOUBLE)
        s.format.formatTag = riff::kFormatFloat;
    s.frequency = info.samplerate;
    s.applyLevels();

    Engine& engine = Engine::get();
    // The core is registered for reading before AddStream is posted, and only when part of the
    // sound lies beyond the head.
    if (core->needsReader())
        engine.addReaderStream(core);
    Command c;
    c.type = Command::Type::AddStream;
    c.stream = core.get();
    c.keep = new detail::Retained(core);
    engine.post(c);
}

const std::string& AudioFileStream::FileName() const {
    return impl_->fileName;
}

bool AudioFileStream::HasSound() const {
    return impl_->core != nullptr;
}

WaveFormat AudioFileStream::Format() const {
    return impl_->format;
}

int AudioFileStream::Frequency() const {
    return impl_->frequency;
}

void AudioFileStream::SetFrequency(int hz) {
    impl_->frequency = hz;
    if (impl_->core)
        impl_->core->frequency.store(hz);
}

int AudioFileStream::Pan() const {
    return impl_->pan;
}

void AudioFileStream::SetPan(int pan) {
    // Pan is held to -10000..10000 before the gains are worked out from it.
    impl_->pan = std::clamp(pan, -10000, 10000);
    if (impl_->core)
        impl_->applyLevels();
}

int AudioFileStream::Volume() const {
    return impl_->volume;
}

void AudioFileStream::SetVolume(int volume) {
    // Volume is held to -10000..0, so it can only attenuate.
    impl_->volume = std::clamp(volume, -10000, 0);
    if (impl_->core)
        impl_->applyLevels();
}

void AudioFileStream::SetPosition(std::int64_t frame) {
    if (!impl_->core)
        return;
    // Negative positions seek to frame 0.
    impl_->post(StreamEvent::Type::Seek, std::max<std::int64_t>(frame, 0));
}

std::int64_t AudioFileStream::Position() const {
    return impl_->core ? impl_->core->position.load() : 0;
}

void AudioFileStream::Play() {
    Impl& s = *impl_;
    if (!s.core)
        throw Error("WaveStream not set");
    // Each Play bumps the serial, so an end reported for an earlier play does not count against
    // this one.
    ++s.serial;
    s.playing = true;
    s.post(StreamEvent::Type::Play);
}

void AudioFileStream::Stop() {
    Impl& s = *impl_;
    if (!s.core)
        return;
    s.playing = false;
    s.post(StreamEvent::Type::Stop);
}

bool AudioFileStream::Playing() const {
    const Impl& s = *impl_;
    if (!s.core || !s.playing)
        return false;
    Engine::get().collectGarbage();
    // A play counts as ended only once the mixer has stored this play's serial in endedSerial; the
    // acquire load pairs with that store.
    return s.core->endedSerial.load(std::memory_order_acquire) != s.serial;
}

void AudioFileStream::RecreateBuffer() {
    Impl& s = *impl_;
    if (!s.core)
        throw Error("IDirectSoundBuffer not made");
    // Only the muting is refreshed from the device's current global-focus setting; the core is
    // kept.
    s.core->muteWhenInactive.store(!s.device.GlobalFocus());
}

void AudioFileStream::CheckBuffer() const {
    if (!impl_->core)
        throw Error("IDirectSoundBuffer not made");
}

}  // namespace valdorin::audio
