/*
 * Keeps a wave's sample bytes in one of two places: wholly in Data while in memory mode, or in a
 * backing file after SetFileBacked(true). In file mode, Data caches only a window of up to
 * WindowFrames frames starting at WindowStart. GetSample and SetSample turn a (channel, frame)
 * pair into a byte address, then use the memory stream, the window, or the file. A write outside
 * the window flushes the window, pads the file with silence if needed, and loads a new window
 * starting at that frame. MixIn resamples a source by linear interpolation and adds it through
 * GetSample and SetSample. SaveImage builds the RIFF image from whichever store holds the data.
 */
#pragma once
// The WAV object transcribed sample by sample, as the yardstick for TWave: every sample access
// is one positioned read or write on the data stream or the backing file, LoadWindow reads the
// whole window and FlushWindow writes it all back. TWave must produce the same bytes and the
// same FrameCount for every sequence of operations.
//
// It follows the same rules where the description leaves a choice: a gap that the data grows
// over is silence (0x80 for 8 bits, 0 otherwise) and never overwrites stored bytes; a write to
// a negative frame is ignored; a memory-mode write to a frame at or past FrameCount raises it
// to that frame + 1; a cut-off 16-bit sample reads its one byte; the window is written back
// before SaveToFile and before leaving file-backed mode.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/RiffWave.h"
#include "render/wavaudio.h"

namespace valdorin::render::test {

class LiteralWave {
  public:
    // These constants are taken from TWave, so both classes move and size their windows
    // identically.
    static constexpr std::int32_t WindowFrames = TWave::WindowFrames;
    static constexpr std::int32_t NoWindow = TWave::NoWindow;

    WaveFormatRecord WaveFormat;
    std::int32_t FrameCount = 0;
    // Holds every data byte in memory mode, and only the window's bytes in file mode.
    std::vector<std::uint8_t> Data;
    bool FileBacked = false;
    std::filesystem::path BackingFileName;
    // The file handle is owned by this object. It is closed when leaving file mode and in the
    // destructor.
    std::FILE* Backing = nullptr;
    std::int32_t WindowStart = NoWindow;

    LiteralWave() = default;
    // Copying is deleted because two copies would share and both close the same FILE*.
    LiteralWave(const LiteralWave&) = delete;
    LiteralWave& operator=(const LiteralWave&) = delete;
    ~LiteralWave() {
        if (Backing)
            std::fclose(Backing);
    }

    // The length in seconds: for example, 44100 frames at 44100 Hz gives 1.0.
    double Duration() const { return double(FrameCount) / double(WaveFormat.sampleRate); }

    int GetSample(int channel, int frame) {
        if (channel > WaveFormat.channels)
            return 0;
        // The address is frame × blockAlign plus channel × bitsPerSample / 8. For 16-bit stereo,
        // with blockAlign 4, channel 1 of frame 10 is at byte 42.
        long long address = std::llround(std::nearbyint(
            double(frame) * WaveFormat.blockAlign + channel * WaveFormat.bitsPerSample * 0.125));
        if (frame < 0 || frame >= FrameCount)
            return 0;
        std::uint8_t bytes[2] = {0, 0};
        long long got;
        if (!FileBacked) {
            got = streamRead(Data, address, bytes);
        } else if (inWindow(frame)) {
            // The window holds bytes relative to its first frame. With WindowStart 100 and
            // blockAlign 4, address 442 is byte 42 of Data.
            got = streamRead(Data, address - (long long)WindowStart * WaveFormat.blockAlign, bytes);
        } else {
            got = fileRead(address, bytes, bytesPerSample());
        }
        if (got == 0)
            return 0;
        // An 8-bit sample is unsigned and centred on 128. Scaling by 255 maps byte 0 to -32640,
        // byte 128 to 0, and byte 255 to 32385.
        if (WaveFormat.bitsPerSample == 8)
            return (bytes[0] - 128) * 255;
        // A 16-bit sample is read little-endian as a signed value.
        return std::int16_t(std::uint16_t(bytes[0] | (bytes[1] << 8)));
    }

    void SetSample(int channel, int frame, std::int16_t value) {
        if (channel < 0 || channel > WaveFormat.channels)
            return;
        long long address = std::llround(std::nearbyint(
            double(frame) * WaveFormat.blockAlign + channel * WaveFormat.bitsPerSample * 0.125));
        if (address < 0 || frame < 0)
            return;
        // Memory mode has no window: Data is the whole stream.
        if (!FileBacked) {
            streamWrite(Data, address, value);
            if (frame >= FrameCount)
                FrameCount = frame + 1;
            return;
        }
        const long long ba = WaveFormat.blockAlign;
        if (inWindow(frame)) {
            // end is where the stored frames stop, in window coordinates. With FrameCount 120,
            // WindowStart 100, and blockAlign 4, end is 80. Writing frame 125, channel 0 gives rel
            // 100, which is past end, so FrameCount becomes 126.
            long long rel = address - WindowStart * ba;
            long long end = ((long long)FrameCount - WindowStart) * ba;
            if (rel > end) {
                // The silence covers only bytes not stored yet (streamWrite grows over them).
                FrameCount = frame + 1;
            }
            streamWrite(Data, rel, value);
            return;
        }
        // The window is flushed first so its bytes reach the file before the size is measured for
        // padding and before a new window replaces Data.
        FlushWindow();
        if (address > (long long)FrameCount * ba) {
            long long size = fileSize();
            const std::uint8_t silence = WaveFormat.bitsPerSample == 8 ? 0x80 : 0;
            // The file is padded with silence up to the address in pieces of at most 100 bytes.
            // With size 40 and address 250, that is writes of 100, 100 and 10.
            while (size < address) {
                std::uint8_t piece[100];
                long long n = std::min<long long>(100, address - size);
                std::fill(piece, piece + n, silence);
                fileWrite(size, piece, n);
                size += n;
            }
            FrameCount = frame + 1;
        }
        // The new window starts at the written frame, so the sample's offset within Data is just
        // its channel offset. streamWrite grows Data if the file held nothing there.
        WindowStart = frame;
        LoadWindow();
        streamWrite(Data, address - WindowStart * ba, value);
    }

    // Writes back at most WindowFrames × blockAlign bytes at the window's place in the file.
    // FrameCount is then recomputed from the file size, rounded to the nearest frame: an 11-byte
    // file with blockAlign 4 gives 3.
    void FlushWindow() {
        if (!FileBacked)
            return;
        const long long ba = WaveFormat.blockAlign;
        if (WindowStart != NoWindow) {
            long long n = std::min<long long>(Data.size(), (long long)WindowFrames * ba);
            if (n > 0)
                fileWrite((long long)WindowStart * ba, Data.data(), n);
        }
        FrameCount = (std::int32_t)std::nearbyint(double(fileSize()) / double(ba));
        Data.clear();
        WindowStart = NoWindow;
    }

    // Reads whatever the file holds from WindowStart onward, up to one full window. Data stays
    // empty if the window starts before 0 or at or past the end of the file.
    void LoadWindow() {
        if (!FileBacked)
            return;
        Data.clear();
        if (WindowStart < 0)
            return;
        const long long ba = WaveFormat.blockAlign;
        long long amount = std::min<long long>(fileSize() - (long long)WindowStart * ba,
                                               (long long)WindowFrames * ba);
        if (amount <= 0)
            return;
        Data.resize(amount);
        fileRead((long long)WindowStart * ba, Data.data(), amount);
    }

    // Turning file mode on opens the backing file with "w+b", which empties or creates it, then
    // copies Data into it. Turning it off flushes the window and reads the whole file back into
    // Data before closing the file.
    void SetFileBacked(bool on) {
        if (on == FileBacked)
            return;
        if (on) {
            Backing = std::fopen(BackingFileName.c_str(), "w+b");
            if (!Backing)
                throw std::runtime_error("cannot create backing file");
            if (!Data.empty())
                fileWrite(0, Data.data(), Data.size());
            Data.clear();
            FileBacked = true;
            WindowStart = NoWindow;
            return;
        }
        if (WindowStart != NoWindow)
            FlushWindow();
        Data.resize(fileSize());
        if (!Data.empty())
            fileRead(0, Data.data(), Data.size());
        std::fclose(Backing);
        Backing = nullptr;
        FileBacked = false;
        WindowStart = NoWindow;
    }

    // The bytes SaveToFile writes.
    std::vector<std::uint8_t> SaveImage() {
        // The window is flushed first so the file holds every byte before it is copied.
        if (FileBacked && WindowStart != NoWindow)
            FlushWindow();
        std::vector<std::uint8_t> data = Data;
        if (FileBacked) {
            data.resize(fileSize());
            if (!data.empty())
                fileRead(0, data.data(), data.size());
        }
        const auto format = riff::formatBody({WaveFormat.formatTag, WaveFormat.channels,
                                              std::uint32_t(WaveFormat.sampleRate),
                                              std::uint32_t(WaveFormat.avgBytesPerSec),
                                              WaveFormat.blockAlign, WaveFormat.bitsPerSample});
        return riff::image(format, data, riff::Tail::None);
    }

    // The start time is converted to a frame: with 176400 bytes per second and blockAlign 4, start
    // 0.5 becomes frame 22050.
    void MixIn(LiteralWave* source, int playRate, double start, double pan, double volume) {
        long long startFrame = 0;
        const double startPosition =
            double(WaveFormat.avgBytesPerSec) * start / WaveFormat.blockAlign;
        double gain[2];
        // Pan 0 keeps both gains at 1. Pan 0.25 gives 0.75 left and 1 right. Pan -0.5 gives 1 left
        // and 0.5 right. A pan past ±1 silences the far side.
        gain[0] = pan > 1 ? 0.0 : (0 <= pan && pan <= 1) ? 1 - pan : 1.0;
        gain[1] = pan < -1 ? 0.0 : (-1 <= pan && pan <= 0) ? 1 + pan : 1.0;
        // Mixing is skipped for a null or empty source or a zero rate. The 4e18 bound keeps the
        // position within the range of long long.
        if (source && source->FrameCount > 0 && playRate != 0 &&
            source->WaveFormat.sampleRate != 0 && std::fabs(startPosition) < 4e18) {
            startFrame = (long long)std::nearbyint(startPosition);
            // The source's playing time at playRate: a 22050-frame source at 22050 Hz played at
            // 44100 lasts 0.5 s. At a 44100 Hz output, that is 22050 frames, so ratio is 1.
            double playSeconds = source->Duration() * source->WaveFormat.sampleRate / playRate;
            double outputFrames = std::nearbyint(WaveFormat.sampleRate * playSeconds);
            double ratio = outputFrames / source->FrameCount;
            // The number of frames is capped so that startFrame + n never exceeds the int32
            // maximum.
            long long last =
                std::min<long long>((long long)std::min(outputFrames, 4e18),
                                    std::numeric_limits<std::int32_t>::max() - startFrame);
            for (long long n = 0; n < last; ++n) {
                // Output frames before 0 are skipped, which drops the head of a source that starts
                // at a negative time.
                if (startFrame + n < 0)
                    continue;
                double pos = n / ratio;
                long long i0 = (long long)std::trunc(pos);
                // i1 is held at the last source frame, so the final output frames interpolate
                // against that frame instead of reading past the end.
                long long i1 = std::min<long long>(i0 + 1, source->FrameCount - 1);
                // Linear weights: at pos 2.25, source frame 2 gets 0.75 and frame 3 gets 0.25.
                double w0 = 1 - (pos - i0);
                double w1 = 1 - w0;
                // At most two channels are mixed, each reading the source at the same channel
                // index.
                for (int c = 0; c < WaveFormat.channels && c < 2; ++c) {
                    int s0 = source->GetSample(c, (int)i0);
                    int s1 = source->GetSample(c, (int)i1);
                    int d = GetSample(c, (int)(startFrame + n));
                    long double x =
                        ((long double)s0 * w0 + (long double)s1 * w1) * volume * gain[c];
                    long long r;
                    // NaN becomes 0. The clamp to ±1e9 keeps the rounded value inside long long.
                    if (std::isnan(x))
                        r = 0;
                    else
                        r = (long long)std::nearbyint(std::clamp<long double>(x, -1e9L, 1e9L));
                    // The mix is added to the existing sample, and the sum is clamped
                    // symmetrically to ±32767.
                    long long v = std::clamp<long long>(r + d, -32767, 32767);
                    SetSample(c, (int)(startFrame + n), (std::int16_t)v);
                }
            }
        }
        // A flush leaves the file complete and FrameCount recomputed once mixing ends.
        if (FileBacked && Backing)
            FlushWindow();
    }

  private:
    // Gives 1 for 8-bit samples and 2 for 16-bit samples.
    long long bytesPerSample() const { return WaveFormat.bitsPerSample / 8; }
    bool inWindow(long long frame) const {
        return WindowStart <= frame && frame < (long long)WindowStart + WindowFrames;
    }

    // Reads up to one sample at pos of a memory stream; the count of bytes found.
    long long streamRead(const std::vector<std::uint8_t>& s, long long pos, std::uint8_t* out) {
        if (pos < 0 || pos >= (long long)s.size())
            return 0;
        // Reads at most 2 bytes and no more than the stream still holds. A position at the last
        // byte returns 1.
        long long n = std::min<long long>({bytesPerSample(), 2, (long long)s.size() - pos});
        for (long long i = 0; i < n; ++i)
            out[i] = s[pos + i];
        return n;
    }
    void streamWrite(std::vector<std::uint8_t>& s, long long pos, std::int16_t value) {
        std::uint8_t bytes[2];
        long long n = bytesPerSample();
        if (n == 1) {
            // An 8-bit value is the 16-bit value scaled by 1/255 and shifted by 128: 32767 rounds
            // to 128 + 128 = 256, which clamps to 255, and -32767 gives 0.
            long long b = (long long)std::nearbyint(value / 255.0) + 128;
            bytes[0] = (std::uint8_t)std::clamp<long long>(b, 0, 255);
        } else {
            bytes[0] = std::uint8_t(value & 0xFF);
            bytes[1] = std::uint8_t((std::uint16_t(value) >> 8) & 0xFF);
        }
        // Growing the stream fills only the new bytes with silence. Stored bytes before pos are
        // kept.
        if ((long long)s.size() < pos + n)
            s.resize(pos + n, WaveFormat.bitsPerSample == 8 ? 0x80 : 0);
        for (long long i = 0; i < n; ++i)
            s[pos + i] = bytes[i];
    }

    long long fileSize() {
        // Measuring the size leaves the file position at the end, which fileWrite relies on to
        // append padding.
        std::fseek(Backing, 0, SEEK_END);
        return std::ftell(Backing);
    }
    long long fileRead(long long pos, std::uint8_t* out, long long n) {
        if (pos < 0)
            return 0;
        std::fseek(Backing, pos, SEEK_SET);
        // Returns the number of bytes actually read, which is 0 when the file ends before pos.
        return (long long)std::fread(out, 1, n, Backing);
    }
    void fileWrite(long long pos, const std::uint8_t* bytes, long long n) {
        long long size = fileSize();
        const std::uint8_t silence = WaveFormat.bitsPerSample == 8 ? 0x80 : 0;
        // Any gap between the file's end and pos is filled with silence one byte at a time before
        // the bytes are written. The flush makes them visible to the next read.
        while (size < pos) {
            std::fputc(silence, Backing);
            ++size;
        }
        std::fseek(Backing, pos, SEEK_SET);
        std::fwrite(bytes, 1, n, Backing);
        std::fflush(Backing);
    }
};

}  // namespace valdorin::render::test
