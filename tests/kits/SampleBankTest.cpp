// The slot bank on the offline capture output: what sounds is rendered into memory.

#include "kits/SampleBank.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "base/Errors.h"
#include "kits/ProgramSeed.h"
#include "kits/SlotWavs.h"
#include "support/AudioCapture.h"
#include "support/Faults.h"
#include "support/ScratchDir.h"

namespace valdorin::kits {
namespace {

using valdorin::testing::errorOf;

using namespace valdorin::kits::testing;
namespace stdfs = std::filesystem;

// Rate of the capture output; every frame index and render length below counts at this rate.
constexpr int kOutputRate = 48000;

class SampleBankTest : public valdorin::testing::ScratchDir {
  protected:
    void SetUp() override {
        // Installed before the device is initialized below, so the device sends its sound to the
        // in-memory capture.
        audio::installCaptureOutput(kOutputRate);
        ScratchDir::SetUp();
        // Seeding puts Blank.wav into the scratch directory, which then serves as the bank's
        // program directory.
        SeedProgramDirectory(dir);
        device.Initialize();
        bank.ProgramDirectory = dir;
    }
    void TearDown() override {
        audio::installDefaultOutput();
        ScratchDir::TearDown();
    }
    // Writes a 16-bit mono sine and returns its path in the string form that slot names take.
    std::string wav(const char* name, int rate, double seconds = 0.3) {
        writeSine(dir / name, rate, 1, 16, seconds);
        return (dir / name).string();
    }

    audio::SoundDevice device;
    // Declared after device, so device is built before bank and destroyed after it.
    SampleBank bank{device};
};

TEST_F(SampleBankTest, OpenBlankPutsEverySlotOnTheProgramDirectorysBlankWav) {
    // Found in the program directory, not the current one, and without regard to case.
    stdfs::rename(dir / "Blank.wav", dir / "blank.WAV");
    const stdfs::path elsewhere = dir / "temp";
    const stdfs::path previous = stdfs::current_path();
    // EXPECT_NO_THROW catches any throw, so the working directory is always restored before the
    // checks.
    stdfs::current_path(elsewhere);
    EXPECT_NO_THROW(bank.OpenBlank());
    stdfs::current_path(previous);
    for (int s = 1; s <= kSampleSlots; ++s) {
        // The name stays Blank.wav even though the file on disk is spelled blank.WAV.
        EXPECT_EQ(bank.FileName(s), "Blank.wav") << s;
        EXPECT_TRUE(bank.HasSound(s)) << s;
        EXPECT_TRUE(bank.IsEmpty(s)) << s;
        EXPECT_EQ(bank.SemitoneOffset(s), 0);
        EXPECT_EQ(bank.BasePitch(s), 0);
        EXPECT_EQ(bank.Stream(s).Frequency(), 44100);
    }
}

TEST_F(SampleBankTest, WithoutBlankWavTheSlotsStayEmptyWithoutSoundAndOneErrorIsRaised) {
    stdfs::remove(dir / "Blank.wav");
    // OpenBlank throws, yet every slot is still given the name Blank.wav.
    EXPECT_NE(errorOf([&] { bank.OpenBlank(); }), "");
    for (int s = 1; s <= kSampleSlots; ++s) {
        EXPECT_EQ(bank.FileName(s), "Blank.wav");
        EXPECT_FALSE(bank.HasSound(s));
        EXPECT_TRUE(bank.IsEmpty(s));  // so semitone steps leave it alone
    }
    // A slot without sound has no stream to restart.
    EXPECT_EQ(errorOf([&] { bank.Restart(5); }), "WaveStream not set");
}

TEST_F(SampleBankTest, SettingAFileResetsItsStreamButKeepsBasePitchAndOffset) {
    bank.OpenBlank();
    bank.SetBasePitch(3, 30000);
    // Slot 3 still holds Blank.wav here, so the step is ignored and the offset stays 0.
    bank.StepSemitones(3, 2);  // empty: nothing
    bank.SetFileName(3, wav("a.wav", 22050));
    // This step counts: two semitones make the offset 200, which is kept through the change of
    // file below.
    bank.StepSemitones(3, 2);
    bank.Stream(3).SetPan(1500);
    bank.Stream(3).SetVolume(-2000);
    bank.Restart(3);

    const std::string path = wav("b.wav", 11025);
    // A new file brings a fresh stream at the file's own rate, with pan, volume and playing reset,
    // while the slot's base pitch and offset carry over.
    bank.SetFileName(3, path);
    EXPECT_EQ(bank.FileName(3), path);
    EXPECT_EQ(bank.Stream(3).Frequency(), 11025);
    EXPECT_EQ(bank.Stream(3).Pan(), 0);
    EXPECT_EQ(bank.Stream(3).Volume(), 0);
    EXPECT_FALSE(bank.Stream(3).Playing());
    EXPECT_EQ(bank.BasePitch(3), 30000);
    EXPECT_EQ(bank.SemitoneOffset(3), 200);
}

TEST_F(SampleBankTest, SemitoneStepsCountFromTheBasePitchAndTheWholeOffset) {
    bank.OpenBlank();
    bank.SetFileName(1, wav("up.wav", 22050));
    bank.SetBasePitch(1, 22050);
    // 22050 × 2^(100/1200) ≈ 23361.2, rounded to 23361, and the stream's frequency is set to it.
    EXPECT_EQ(bank.StepSemitones(1, +1), 23361);
    EXPECT_EQ(bank.Stream(1).Frequency(), 23361);
    // Offset 200 counts from the base pitch, not as a step from 23361: 22050 × 2^(200/1200) ≈
    // 24750.3.
    EXPECT_EQ(bank.StepSemitones(1, +1), 24750);
    // A new file keeps the offset: the next step counts all three.
    bank.SetFileName(1, wav("low.wav", 11025));
    bank.SetBasePitch(1, 11025);
    // Offset 300 from the new base: 11025 × 2^(300/1200) ≈ 13111.0.
    EXPECT_EQ(bank.StepSemitones(1, +1), 13111);
    EXPECT_EQ(bank.SemitoneOffset(1), 300);

    bank.SetFileName(2, wav("down.wav", 44100));
    bank.SetBasePitch(2, 44100);
    // 44100 × 2^(-100/1200) ≈ 41624.8, rounded to 41625.
    EXPECT_EQ(bank.StepSemitones(2, -1), 41625);
}

TEST_F(SampleBankTest, SemitoneStepsOnAnEmptySlotChangeNothing) {
    bank.OpenBlank();
    bank.SetBasePitch(4, 22050);
    // nullopt tells the caller that nothing changed; the stream also keeps its 44100 below,
    // despite the base pitch set above.
    EXPECT_EQ(bank.StepSemitones(4, +1), std::nullopt);
    EXPECT_EQ(bank.StepSemitones(4, -1), std::nullopt);
    EXPECT_EQ(bank.SemitoneOffset(4), 0);
    EXPECT_EQ(bank.Stream(4).Frequency(), 44100);
}

TEST_F(SampleBankTest, SlotNumbersOutsideOneToThirtyTwoAreRefused) {
    // 0 and −1 lie below the range and 33 lies above it.
    for (int s : {0, -1, 33}) {
        EXPECT_EQ(errorOf([&] { bank.FileName(s); }),
                  "Sample slot " + std::to_string(s) + " does not exist");
        EXPECT_NE(errorOf([&] { bank.Restart(s); }), "");
    }
}

TEST_F(SampleBankTest, RestartPlaysFromTheBeginningCuttingThePreviousSound) {
    bank.OpenBlank();
    // 0.1 s of a loud level, then silence: the level shows where the file begins.
    std::vector<float> frames(kOutputRate / 2, 0.0f);
    // 4800 frames at 0.5 out of 24000; the rest stays zero.
    for (int i = 0; i < kOutputRate / 10; ++i)
        frames[i] = 0.5f;
    writeSoundFile(dir / "mark.wav", frames, 1, kOutputRate);
    bank.SetFileName(6, (dir / "mark.wav").string());

    bank.Restart(6);
    std::vector<float> first = audio::renderCapture(kOutputRate / 5);
    // The capture holds two floats per frame, so 2 * 100 is frame 100, well inside the loud first
    // tenth.
    EXPECT_NEAR(first[2 * 100], 0.5f, 0.01f);
    // Frame 9500 of the 9600 rendered frames lies past frame 4800, in the silence.
    EXPECT_NEAR(first[2 * (kOutputRate / 5 - 100)], 0.0f, 0.01f);  // in the silent part

    // After 0.2 s the old sound is already silent, so a loud level at frame 100 of this render
    // shows that the file started over from its beginning.
    bank.Restart(6);
    std::vector<float> again = audio::renderCapture(kOutputRate / 5);
    EXPECT_NEAR(again[2 * 100], 0.5f, 0.01f);

    bank.Stop(6);
    std::vector<float> stopped = audio::renderCapture(kOutputRate / 20);
    // Within 1e-6 of zero, so nothing of the sound is left after Stop.
    EXPECT_NEAR(stopped[2 * 1000], 0.0f, 1e-6f);
    EXPECT_FALSE(bank.Stream(6).Playing());
}

class DamagedFile : public SampleBankTest, public ::testing::WithParamInterface<DamagedWav> {};

TEST_P(DamagedFile, LeavesTheSlotWithoutSoundAndWithAnEmptyName) {
    bank.OpenBlank();
    const std::string sound = fileBytes(wav("good.wav", 22050));
    const stdfs::path bad = dir / "bad.wav";
    writeBytes(bad, GetParam().bytes(sound));

    EXPECT_NE(errorOf([&] { bank.SetFileName(2, bad.string()); }), "");
    // An empty name, not Blank.wav, marks a slot whose open failed.
    EXPECT_EQ(bank.FileName(2), "");
    EXPECT_FALSE(bank.HasSound(2));
    // The slot is not empty either, since "" is not Blank.wav, so it is not taken for a blank
    // slot.
    EXPECT_FALSE(bank.IsEmpty(2));
    EXPECT_EQ(errorOf([&] { bank.Restart(2); }), "WaveStream not set");
    EXPECT_EQ(errorOf([&] { bank.Stream(2).CheckBuffer(); }), "IDirectSoundBuffer not made");
    // The other slots are untouched, and the slot takes a good file again.
    EXPECT_EQ(bank.FileName(1), "Blank.wav");
    bank.SetFileName(2, (dir / "good.wav").string());
    EXPECT_TRUE(bank.HasSound(2));
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedFile, ::testing::ValuesIn(damagedWavs()), damagedWavName);

TEST_F(SampleBankTest, MissingFileFailsLikeADamagedOne) {
    bank.OpenBlank();
    EXPECT_NE(errorOf([&] { bank.SetFileName(9, (dir / "nowhere.wav").string()); }), "");
    EXPECT_EQ(bank.FileName(9), "");
    EXPECT_FALSE(bank.HasSound(9));
}

TEST_F(SampleBankTest, AHugeDataCountNeitherCrashesNorReadsBeyondTheFile) {
    bank.OpenBlank();
    writeBytes(dir / "huge.wav", hugeDataCount(fileBytes(wav("short.wav", 22050, 0.2))));
    const std::string error = errorOf([&] { bank.SetFileName(7, (dir / "huge.wav").string()); });
    // Both outcomes pass: the open may refuse the file or accept it, but an accepted file must
    // behave.
    if (error.empty()) {
        // Readable as far as it goes: it plays what is there and ends.
        EXPECT_EQ(bank.FileName(7), (dir / "huge.wav").string());
        bank.Restart(7);
        // A full second of output is longer than the 0.2 s of real sound, so the stream must have
        // stopped by the end.
        audio::renderCapture(kOutputRate);
        EXPECT_FALSE(bank.Stream(7).Playing());
    } else {
        EXPECT_EQ(bank.FileName(7), "");
        EXPECT_FALSE(bank.HasSound(7));
    }
}

struct Format {
    int bits;
    int channels;
    int rate;
};

class SampleFormat : public SampleBankTest, public ::testing::WithParamInterface<Format> {};

TEST_P(SampleFormat, PlaysAtItsOwnPitch) {
    const Format f = GetParam();
    bank.OpenBlank();
    // Longer than the second a stream keeps in memory, so the reader's part is heard too.
    writeSine(dir / "sine.wav", f.rate, f.channels, f.bits, 1.3, 441.0);
    bank.SetFileName(11, (dir / "sine.wav").string());
    // The stream's frequency, bit depth and channel count all come from the file's header.
    EXPECT_EQ(bank.Stream(11).Frequency(), f.rate);
    EXPECT_EQ(bank.Stream(11).Format().bitsPerSample, f.bits);
    EXPECT_EQ(bank.Stream(11).Format().channels, f.channels);

    bank.Restart(11);
    const std::vector<float> out = audio::renderCapture(kOutputRate * 6 / 5);
    // Frames 2400 to 24000 skip the first 50 ms, and frames 24000 to 57600 cover the later part;
    // each range is expected at 441 Hz within 4.
    EXPECT_NEAR(measuredPitch(out, kOutputRate, 2400, kOutputRate / 2), 441.0, 4.0);
    EXPECT_NEAR(measuredPitch(out, kOutputRate, kOutputRate / 2, kOutputRate * 6 / 5), 441.0, 4.0);
    // Twice the rate plays an octave up.
    bank.Stream(11).SetFrequency(f.rate * 2);
    bank.Restart(11);
    const std::vector<float> up = audio::renderCapture(kOutputRate / 2);
    // The doubled rate gives 882 Hz, with the tolerance doubled to 8 as well.
    EXPECT_NEAR(measuredPitch(up, kOutputRate, 2400, kOutputRate / 2), 882.0, 8.0);
}

// Three bit depths × two channel counts × four rates: 24 cases.
std::vector<Format> formats() {
    std::vector<Format> list;
    for (int bits : {8, 16, 24})
        for (int channels : {1, 2})
            for (int rate : {11025, 22050, 44100, 96000})
                list.push_back({bits, channels, rate});
    return list;
}

// Names such as 16bitStereo44100, made from the bits, a channel word and the rate.
INSTANTIATE_TEST_SUITE_P(Files, SampleFormat, ::testing::ValuesIn(formats()), [](const auto& info) {
    return std::to_string(info.param.bits) + "bit" +
           (info.param.channels == 1 ? "Mono" : "Stereo") + std::to_string(info.param.rate);
});

}  // namespace
}  // namespace valdorin::kits
