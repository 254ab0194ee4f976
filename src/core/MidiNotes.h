#pragma once
// How the kit instruments and the volume steps meet MIDI: one table for the MIDI export and for
// the notes played in from a pad or a keyboard.

namespace valdorin {

// General MIDI drum note of kit instrument 1..16; raises for any other position.
int midiDrumNote(int kitInstrument);
// 127 × 10^(-volume step / 8) rounded, at least 1: a blank digit and "1" give 95, "0" 127.
int midiVelocity(int volumeStep);

// The kit instrument (1..16) whose drum note is `note`, or 0.
int kitInstrumentOfDrumNote(int note);
// The volume step 0..9 whose velocity (above) lies nearest to a velocity 1..127, on the same
// logarithmic scale: 127 is step 0, 95 step 1, 10 step 9 and anything quieter step 9 too.
int volumeStepOfVelocity(int velocity);
// A velocity 1..127 as a kit entry's volume in hundredths of a decibel, by the same scale
// without rounding to a step: 127 is 0, 95 about -500 (step 1), 1 about -8415.
int kitVolumeOfVelocity(int velocity);

}  // namespace valdorin
