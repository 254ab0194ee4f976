/*
 * Synthesizes the default drum kit in memory and stores it as 16-bit PCM waves. Each instrument
 * function fills a buffer of doubles at 44100 frames per second from a few building blocks: seeded
 * noise, filter sections, phase-accumulated sine sweeps, the six-square metal source and
 * exponential decays. finish then fades the buffer's ends, normalizes it to one common peak and
 * converts it to 16-bit integers. BuildDefaultKit turns the sixteen results into mono entries
 * behind a silent stereo placeholder, and BlankWavBytes wraps that same length of stereo silence
 * as a whole WAV file image.
 */
#include "kits/DefaultKit.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

#include "base/LittleEndian.h"
#include "base/RiffWave.h"
#include "core/InstrumentList.h"

namespace valdorin::kits {

namespace {

constexpr int kRate = 44100;  // frames per second of every generated sound
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Peak level of every sound, a little below full scale (about -1 dB).
constexpr double kPeak = 0.89;
// Length of the raised-cosine fade-in in finish, about half a millisecond at 44100 Hz, so the
// attack of each sound is kept.
constexpr int kFadeInFrames = 24;

using Signal = std::vector<double>;

// Fixed-seed white noise in -1..1 (xorshift64*): the same bytes on every build.
class Noise {
  public:
    // A zero seed is replaced by 1 because an all-zero xorshift state stays zero forever and would
    // give a constant output.
    explicit Noise(std::uint64_t seed) : state_(seed ? seed : 1) {}
    double next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        const std::uint64_t x = state_ * 0x2545F4914F6CDD1DULL;
        // Shifting right by 11 keeps the top 53 bits, and dividing by 2^53 then doubling maps them
        // onto 0..2, so after subtracting 1 the result lies from -1 up to just below 1.
        return double(x >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }

  private:
    std::uint64_t state_;
};

// Second-order filter section (the usual audio-cookbook shapes).
class Biquad {
  public:
    static Biquad lowpass(double freq, double q) { return make(freq, q, Kind::Low); }
    static Biquad highpass(double freq, double q) { return make(freq, q, Kind::High); }
    static Biquad bandpass(double freq, double q) { return make(freq, q, Kind::Band); }

    // Transposed direct form II: z1_ and z2_ carry the two past terms between calls, so each
    // filter object must see its samples in order, and one object must not be shared by two
    // signals.
    double operator()(double x) {
        const double y = b0_ * x + z1_;
        z1_ = b1_ * x - a1_ * y + z2_;
        z2_ = b2_ * x - a2_ * y;
        return y;
    }

  private:
    enum class Kind { Low, High, Band };
    // Coefficients are divided by a0 so the recursion needs no leading coefficient. Example: a
    // lowpass at 9000 Hz gives w = 2π·9000/44100 ≈ 1.282, and with q 0.7 alpha = sin(w)/1.4 ≈
    // 0.685.
    static Biquad make(double freq, double q, Kind kind) {
        const double w = kTwoPi * freq / kRate;
        const double alpha = std::sin(w) / (2 * q);
        const double c = std::cos(w);
        const double a0 = 1 + alpha;
        Biquad f;
        switch (kind) {
            case Kind::Low:
                f.b0_ = f.b2_ = (1 - c) / 2 / a0;
                f.b1_ = (1 - c) / a0;
                break;
            case Kind::High:
                f.b0_ = f.b2_ = (1 + c) / 2 / a0;
                f.b1_ = -(1 + c) / a0;
                break;
            case Kind::Band:
                f.b0_ = alpha / a0;
                f.b1_ = 0;
                f.b2_ = -alpha / a0;
                break;
        }
        f.a1_ = -2 * c / a0;
        f.a2_ = (1 - alpha) / a0;
        return f;
    }
    // Zero state at construction means every sound's filters start from rest.
    double b0_ = 0, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0, z1_ = 0, z2_ = 0;
};

// Buffer length rounded to whole frames: 0.12 seconds gives 5292 frames.
Signal frames(double seconds) {
    return Signal(std::size_t(std::lround(seconds * kRate)), 0.0);
}
double timeOf(std::size_t i) {
    return double(i) / kRate;
}
double decay(double t, double tau) {
    return std::exp(-t / tau);
}

// A sine whose frequency (Hz) follows freq(t); the phase is accumulated so sweeps stay smooth.
class Sweep {
  public:
    explicit Sweep(std::function<double(double)> freq) : freq_(std::move(freq)) {}
    // Returns the sine at the phase reached so far, then advances it by the frequency at t, so the
    // first call always returns sin(0) = 0. Wrapping at 2π keeps the phase small, which keeps sin
    // precise over long sounds.
    double next(double t) {
        const double v = std::sin(phase_);
        phase_ += kTwoPi * freq_(t) / kRate;
        if (phase_ > kTwoPi)
            phase_ -= kTwoPi;
        return v;
    }

  private:
    std::function<double(double)> freq_;
    double phase_ = 0;
};

// Six detuned square waves at inharmonic ratios: the metallic source of hats and cymbals.
double metal(double t, double scale) {
    // Each term is +1 or -1 by the sign of a sine, so the sum divided by six stays within -1..1;
    // scale moves all six frequencies together (1.7 for the crash, 2.3 for the ride).
    static constexpr double kFreqs[] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double v = 0;
    for (double f : kFreqs)
        v += std::sin(kTwoPi * f * scale * t) >= 0 ? 1.0 : -1.0;
    return v / 6;
}

// Fades in over a few frames and out to exact silence, then scales to the common peak; every
// sound starts and ends at 0 and never reaches full scale.
std::vector<std::int16_t> finish(Signal s, double fadeOutSeconds = 0.01) {
    const std::size_t n = s.size();
    // The min guards sounds shorter than the fade. The first frame's factor is 0 (cos 0 = 1),
    // rising to nearly 1 at frame 23.
    for (std::size_t i = 0; i < std::min<std::size_t>(kFadeInFrames, n); ++i)
        s[i] *= 0.5 - 0.5 * std::cos(std::numbers::pi * double(i) / kFadeInFrames);
    // Fade-out length in frames, truncated: the default 0.01 s gives 441 frames, 0.005 s gives
    // 220. Using k + 1 below makes the last frame's factor 0.5 + 0.5·cos(π) = 0, exact silence.
    const std::size_t fadeOut = std::min(n, std::size_t(fadeOutSeconds * kRate));
    for (std::size_t k = 0; k < fadeOut; ++k)
        s[n - fadeOut + k] *= 0.5 + 0.5 * std::cos(std::numbers::pi * double(k + 1) / fadeOut);
    double peak = 0;
    for (double v : s)
        peak = std::max(peak, std::abs(v));
    std::vector<std::int16_t> out(n);
    // Scaling by the measured peak gives every sound the same maximum, kPeak·32767 ≈ 29163; an
    // all-silent buffer gets gain 0 instead of a division by zero.
    const double gain = peak > 0 ? kPeak * 32767 / peak : 0;
    for (std::size_t i = 0; i < n; ++i)
        out[i] = std::int16_t(std::lround(s[i] * gain));
    return out;
}

// The body's frequency falls from base + drop toward base with time constant dropTau; for the Kick
// that is 158 Hz down toward 48 Hz. The click is band-passed noise gone within a few milliseconds,
// weighted by click.
std::vector<std::int16_t> kick(double seconds, double base, double drop, double dropTau,
                               double ampTau, double click, std::uint64_t seed) {
    Signal s = frames(seconds);
    Sweep body([&](double t) { return base + drop * decay(t, dropTau); });
    Noise noise(seed);
    Biquad clickFilter = Biquad::bandpass(3500, 0.8);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        const double b = body.next(t) * decay(t, ampTau);
        const double c = clickFilter(noise.next()) * decay(t, 0.003) * click;
        // tanh with a gain of 1.6 saturates the sum softly, thickening the body while keeping it
        // within -1..1 before finish normalizes it.
        s[i] = std::tanh(1.6 * (b + c));
    }
    return finish(std::move(s));
}

std::vector<std::int16_t> snare() {
    Signal s = frames(0.5);
    // Both body tones start 12 percent high and settle to 185 and 330 Hz within a few tens of
    // milliseconds.
    Sweep low([](double t) { return 185 * (1 + 0.12 * decay(t, 0.01)); });
    Sweep high([](double t) { return 330 * (1 + 0.12 * decay(t, 0.01)); });
    Noise noise(0x5A4E);
    Biquad hp = Biquad::highpass(1500, 0.7), lp = Biquad::lowpass(9000, 0.7);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        const double body = (0.6 * low.next(t) + 0.35 * high.next(t)) * decay(t, 0.06);
        // Noise limited between the 1500 Hz highpass and the 9000 Hz lowpass forms the snare
        // wires, decaying more slowly than the body.
        const double snares = lp(hp(noise.next())) * decay(t, 0.1);
        s[i] = 0.55 * body + 0.9 * snares;
    }
    return finish(std::move(s));
}

std::vector<std::int16_t> hiHat(double seconds, double tau, std::uint64_t seed) {
    Signal s = frames(seconds);
    Noise noise(seed);
    // Two identical highpasses in series cut below 7000 Hz more steeply than one; the bandpass
    // before them centres the source near 10 kHz.
    Biquad band = Biquad::bandpass(10000, 1.2), hp1 = Biquad::highpass(7000, 0.7),
           hp2 = Biquad::highpass(7000, 0.7);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        const double src = 0.7 * metal(t, 1.0) + 0.3 * noise.next();
        s[i] = hp2(hp1(band(src))) * decay(t, tau);
    }
    // The 0.005 s fade-out (220 frames) takes less of this short sound than the default 441 frames
    // would.
    return finish(std::move(s), 0.005);
}

std::vector<std::int16_t> tom(double seconds, double freq, double ampTau, std::uint64_t seed) {
    Signal s = frames(seconds);
    // The overtone sits at 1.5 times the body's frequency and both start 25 percent high; the
    // overtone decays three times faster, and a brief band-passed noise burst adds the stick.
    Sweep body([freq](double t) { return freq * (1 + 0.25 * decay(t, 0.05)); });
    Sweep overtone([freq](double t) { return 1.5 * freq * (1 + 0.25 * decay(t, 0.05)); });
    Noise noise(seed);
    Biquad stick = Biquad::bandpass(1000, 0.9);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        s[i] = body.next(t) * decay(t, ampTau) + 0.25 * overtone.next(t) * decay(t, ampTau / 3) +
               0.4 * stick(noise.next()) * decay(t, 0.008);
    }
    return finish(std::move(s));
}

std::vector<std::int16_t> crash() {
    Signal s = frames(3.0);
    Noise noise(0xC4A5);
    Biquad hp1 = Biquad::highpass(4000, 0.7), hp2 = Biquad::highpass(4000, 0.7),
           band = Biquad::bandpass(6500, 0.6);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        const double src = 0.35 * metal(t, 1.7) + 0.65 * noise.next();
        // A linear attack over 2 ms (about 88 frames) softens the very start of the crash; the
        // 0.05 s fade-out ends its 3 s tail.
        const double attack = std::min(1.0, t / 0.002);
        s[i] = hp2(hp1(band(src))) * attack * decay(t, 0.55);
    }
    return finish(std::move(s), 0.05);
}

std::vector<std::int16_t> ride() {
    Signal s = frames(2.5);
    Noise noise(0x41DE);
    Biquad hp = Biquad::highpass(3000, 0.7), band = Biquad::bandpass(5500, 1.0);
    static constexpr double kBell[] = {3020, 4210, 5330, 6390};
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        double bell = 0;
        for (double f : kBell)
            bell += std::sin(kTwoPi * f * t);
        const double wash = hp(band(0.5 * metal(t, 2.3) + 0.5 * noise.next()));
        // The wash is used twice, with a long decay for the sustained ring and a 30 ms decay for
        // the stick's ping, over four fixed sine partials for the bell.
        s[i] = 0.12 * bell * decay(t, 0.45) + wash * decay(t, 0.42) + 0.3 * wash * decay(t, 0.03);
    }
    return finish(std::move(s), 0.05);
}

std::vector<std::int16_t> rimshot() {
    Signal s = frames(0.12);
    Noise noise(0x21);
    Biquad hp = Biquad::highpass(3000, 0.7);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        // Two short sine tones and a highpassed noise tick, all gone within tens of milliseconds,
        // fill the 0.12 s sound.
        s[i] = 0.7 * std::sin(kTwoPi * 1720 * t) * decay(t, 0.006) +
               0.5 * std::sin(kTwoPi * 480 * t) * decay(t, 0.014) +
               0.6 * hp(noise.next()) * decay(t, 0.003);
    }
    return finish(std::move(s), 0.005);
}

std::vector<std::int16_t> shaker() {
    Signal s = frames(0.28);
    Noise noise(0x5AAE);
    Biquad hp = Biquad::highpass(5000, 0.7), lp = Biquad::lowpass(12000, 0.7);
    constexpr double a = 0.035;  // seconds to the loudest point of the swing
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        // t/a·exp(1 − t/a) rises from 0 to exactly 1 at t = a and falls after it, one smooth
        // swell.
        s[i] = lp(hp(noise.next())) * (t / a) * std::exp(1 - t / a);
    }
    return finish(std::move(s));
}

std::vector<std::int16_t> block() {
    Signal s = frames(0.2);
    Noise noise(0xB10C);
    // A Q of 12 makes a narrow resonator that keeps ringing at 1100 Hz after the 2 ms noise burst
    // exciting it has died; it is weighted by 2 against the two sines.
    Biquad ring = Biquad::bandpass(1100, 12);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        s[i] = std::sin(kTwoPi * 1100 * t) * decay(t, 0.025) +
               0.3 * std::sin(kTwoPi * 2970 * t) * decay(t, 0.01) +
               2.0 * ring(noise.next() * decay(t, 0.002));
    }
    return finish(std::move(s));
}

std::vector<std::int16_t> conga() {
    Signal s = frames(0.5);
    // A 320 Hz body with an 8 percent pitch drop at the start, plus a 5 ms slap of band-passed
    // noise.
    Sweep body([](double t) { return 320 * (1 + 0.08 * decay(t, 0.02)); });
    Noise noise(0xC0);
    Biquad slap = Biquad::bandpass(2000, 1.0);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        s[i] = body.next(t) * decay(t, 0.09) + 0.3 * slap(noise.next()) * decay(t, 0.005);
    }
    return finish(std::move(s));
}

std::vector<std::int16_t> cowbell() {
    Signal s = frames(0.45);
    Biquad band = Biquad::bandpass(1800, 0.8), lp = Biquad::lowpass(4000, 0.7);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        // Two square waves of ±0.5 at 562 and 845 Hz; the bandpass near 1800 Hz and a weaker
        // lowpassed copy shape them, and the envelope mixes a fast 12 ms drop with a slower 90 ms
        // tail.
        const double tone = (std::sin(kTwoPi * 562 * t) >= 0 ? 0.5 : -0.5) +
                            (std::sin(kTwoPi * 845 * t) >= 0 ? 0.5 : -0.5);
        s[i] = (band(tone) + 0.3 * lp(tone)) * (0.6 * decay(t, 0.012) + 0.4 * decay(t, 0.09));
    }
    return finish(std::move(s));
}

std::vector<std::int16_t> clap() {
    Signal s = frames(0.45);
    Noise noise(0xC1A9);
    Biquad band = Biquad::bandpass(1200, 0.8), hp = Biquad::highpass(600, 0.7);
    static constexpr double kHands[] = {0.0, 0.009, 0.019, 0.029};  // seconds
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        double env = 0;
        // Each onset restarts a 4 ms burst; taking the maximum rather than the sum keeps
        // overlapping bursts from stacking. After the last onset a tail of level 0.7 with an 80 ms
        // decay follows.
        for (double at : kHands)
            if (t >= at)
                env = std::max(env, decay(t - at, 0.004));
        if (t >= kHands[3])
            env = std::max(env, 0.7 * decay(t - kHands[3], 0.08));
        s[i] = hp(band(noise.next())) * env;
    }
    return finish(std::move(s));
}

std::vector<std::int16_t> tambourine() {
    Signal s = frames(0.4);
    Noise noise(0x7A3B);
    Biquad hp1 = Biquad::highpass(6000, 0.7), hp2 = Biquad::highpass(6000, 0.7);
    static constexpr double kJingles[] = {5800, 7300, 8900, 10200};
    static constexpr double kTaps[] = {0.0, 0.012, 0.025};  // seconds
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        double taps = 0;
        // Each tap adds its own 10 ms decay, so taps stack here, unlike the clap's maximum; the
        // four sine partials add the jingles' ring.
        for (double at : kTaps)
            if (t >= at)
                taps += decay(t - at, 0.01);
        double ring = 0;
        for (double f : kJingles)
            ring += std::sin(kTwoPi * f * t);
        s[i] =
            (hp2(hp1(noise.next())) * (0.5 * taps + decay(t, 0.07)) + 0.08 * ring * decay(t, 0.08));
    }
    return finish(std::move(s));
}

// The "fmt " body of 16-bit PCM.
std::vector<std::uint8_t> pcmFormat(int channels) {
    // Called with 1 channel for instrument sounds and 2 for the placeholder and the blank file,
    // always 16 bits at kRate.
    return riff::formatBlock(riff::FormatFields::pcm(channels, kRate, 16));
}

std::vector<std::uint8_t> pcmData(const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> out;
    out.reserve(samples.size() * 2);
    // Each sample becomes two little-endian bytes; the unsigned cast keeps the two's-complement
    // bit pattern.
    for (std::int16_t v : samples)
        le::append16(out, static_cast<std::uint16_t>(v));
    return out;
}

// A tenth of a second, 4410 frames; at 4 bytes per stereo 16-bit frame that is 17640 bytes of
// zeros.
constexpr int kBlankFrames = kRate / 10;

}  // namespace

// All sixteen sounds are synthesized before the kit is cleared, so its old entries are only
// dropped once every sound exists. Fixed seeds give the same noise on every run, so the kit's
// bytes repeat exactly.
void BuildDefaultKit(TWaveCollection& kit) {
    // In instrument list order, 1..16.
    const std::vector<std::int16_t> sounds[kKitInstruments] = {
        kick(1.0, 48, 110, 0.035, 0.2, 0.25, 0x1C1C),  // Kick: falling pitch, long body
        kick(0.35, 60, 140, 0.02, 0.06, 0.5, 0x5C1C),  // Short Kick: tight and clicky
        snare(),
        hiHat(0.12, 0.018, 0xC105),  // closed
        hiHat(0.45, 0.09, 0x0BE4),   // open
        tom(0.7, 180, 0.14, 0x7011),
        tom(0.9, 120, 0.18, 0x7022),
        crash(),
        ride(),
        rimshot(),
        shaker(),
        block(),
        conga(),
        cowbell(),
        clap(),
        tambourine(),
    };

    // The placeholder must be added first so that entry i + 1 holds instrument i + 1; it gets no
    // name.
    kit.ClearEntries();
    TWaveCollectionItem& placeholder = kit.AddEntry();
    placeholder.Wave.assign(pcmFormat(2), std::vector<std::uint8_t>(kBlankFrames * 4, 0));
    for (int i = 0; i < kKitInstruments; ++i) {
        TWaveCollectionItem& entry = kit.AddEntry();
        kit.SetEntryName(entry, instrumentEntry(i + 1));
        // Instrument sounds are mono, unlike the stereo placeholder.
        entry.Wave.assign(pcmFormat(1), pcmData(sounds[i]));
    }
}

std::vector<std::uint8_t> BlankWavBytes() {
    const std::vector<std::uint8_t> silence(kBlankFrames * 4, 0);
    // The same 17640 bytes of silence as the placeholder entry, wrapped with a stereo format block
    // into a file image.
    return riff::image(pcmFormat(2), silence, riff::Tail::None);
}

}  // namespace valdorin::kits
