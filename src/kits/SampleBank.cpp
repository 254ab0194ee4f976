/*
 * Keeps each sample slot's stream, held file name, base pitch and semitone offset, and every
 * access goes through at(), which checks the slot number first. When a file name is set,
 * slotFilePath resolves it against ProgramDirectory, but the name is kept as given. The empty-slot
 * test looks only at that held name.
 */
#include "kits/SampleBank.h"

#include "base/Errors.h"
#include "kits/SlotRules.h"
#include "platform/FileSystem.h"

namespace valdorin::kits {

// Slot has no default constructor, so each one is built here on the shared device and held by
// pointer.
SampleBank::SampleBank(audio::SoundDevice& device) : device_(device) {
    for (auto& s : slots_)
        s = std::make_unique<Slot>(device_);
}

SampleBank::Slot& SampleBank::at(int slot) {
    // Delegates to the const overload so the range check lives in one place; for example, slot 0
    // raises "Sample slot 0 does not exist".
    return const_cast<Slot&>(static_cast<const SampleBank&>(*this).at(slot));
}

const SampleBank::Slot& SampleBank::at(int slot) const {
    if (slot < 1 || slot > kSampleSlots)
        throw Error("Sample slot " + std::to_string(slot) + " does not exist");
    return *slots_[slot - 1];
}

void SampleBank::OpenBlank() {
    std::string firstError;
    for (int s = 1; s <= kSampleSlots; ++s) {
        try {
            SetFileName(s, kBlankWav);
        } catch (const std::exception& e) {
            // SetFileName left the name empty; restoring the blank name keeps the slot counting as
            // empty.
            at(s).fileName = kBlankWav;
            if (firstError.empty())
                firstError = e.what();
        }
        at(s).semitoneOffset = 0;
    }
    if (!firstError.empty())
        throw Error(firstError);
}

const std::string& SampleBank::FileName(int slot) const {
    return at(slot).fileName;
}

void SampleBank::SetFileName(int slot, const std::string& path) {
    Slot& s = at(slot);
    // Cleared before opening, so a throw from the stream leaves the name empty rather than the old
    // one.
    s.fileName.clear();
    s.stream.SetFileName(fs::textFromPath(slotFilePath(ProgramDirectory, path)));
    s.fileName = path;
}

bool SampleBank::HasSound(int slot) const {
    return at(slot).stream.HasSound();
}

bool SampleBank::IsEmpty(int slot) const {
    return isEmptySlot(at(slot).fileName);
}

audio::AudioFileStream& SampleBank::Stream(int slot) {
    return at(slot).stream;
}

const audio::AudioFileStream& SampleBank::Stream(int slot) const {
    return at(slot).stream;
}

int SampleBank::BasePitch(int slot) const {
    return at(slot).basePitch;
}

void SampleBank::SetBasePitch(int slot, int hz) {
    at(slot).basePitch = hz;
}

int SampleBank::SemitoneOffset(int slot) const {
    return at(slot).semitoneOffset;
}

void SampleBank::SetSemitoneOffset(int slot, int cents) {
    at(slot).semitoneOffset = cents;
}

std::optional<int> SampleBank::StepSemitones(int slot, int steps) {
    Slot& s = at(slot);
    if (isEmptySlot(s.fileName))
        return std::nullopt;
    s.semitoneOffset += steps * kSemitoneCents;
    // Computed from the base and the whole offset, not from the previous frequency, so rounding
    // never accumulates: base 44100 with offset 1200 gives 88200.
    const int hz = semitoneFrequency(s.basePitch, s.semitoneOffset);
    s.stream.SetFrequency(hz);
    return hz;
}

void SampleBank::Restart(int slot) {
    Slot& s = at(slot);
    s.stream.SetPosition(0);
    s.stream.Play();
}

void SampleBank::Stop(int slot) {
    at(slot).stream.Stop();
}

}  // namespace valdorin::kits
