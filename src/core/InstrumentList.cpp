/*
 * Builds the instrument chooser's list once and matches grid cell texts back to it: entry 0 stays
 * empty, the kit names follow from 1, then the sample slots.
 */
#include "core/InstrumentList.h"

#include "base/Text.h"

namespace valdorin {

const std::array<std::string, kInstrumentCount>& instrumentList() {
    // A function-local static, so the list is built on the first call and shared by every later
    // one.
    static const std::array<std::string, kInstrumentCount> list = [] {
        std::array<std::string, kInstrumentCount> l;
        const char* kit[kKitInstruments] = {
            "Kick",    "Short Kick", "Snare",  "ClsHiat", "OpHiat", "Tom1",    "Tom2",  "Cymbol1",
            "Cymbol2", "Rimshot",    "Shaker", "Block",   "Congo",  "Cowbell", "Crack", "Tamb"};
        for (int i = 0; i < kKitInstruments; ++i) {
            std::string name = kit[i];
            // Each name is padded or cut to 10 characters before the bracket, so "Kick" becomes
            // "Kick      [ ]".
            name.resize(10, ' ');
            l[i + 1] = name + "[ ]";
        }
        for (int s = 1; s <= kSampleSlots; ++s)
            l[kKitInstruments + s] = "Sample" + std::to_string(s);
        return l;
    }();
    return list;
}

const std::string& instrumentEntry(int position) {
    static const std::string kEmpty;
    // Out of range gives a static empty string, so callers always get a valid reference.
    if (position < 0 || position >= kInstrumentCount)
        return kEmpty;
    return instrumentList()[position];
}

int positionOf(std::string_view text) {
    const auto& list = instrumentList();
    for (int i = 0; i < kInstrumentCount; ++i)
        if (sameText(list[i], text))
            return i;
    return -1;
}

Lookup lookupCell(std::string_view text) {
    Lookup result;
    // Texts of up to 10 characters carry no bracket, so they are looked up whole and no volume
    // step is set.
    if (text.size() <= 10) {
        result.position = positionOf(text);
        return result;
    }
    const std::string digit =
        text.size() > kVolumeDigitIndex ? std::string(1, text[kVolumeDigitIndex]) : std::string();
    if (digit == " ") {
        result.volumeStep = 1;
    } else {
        result.volumeStep = strToInt(digit);  // raises for a letter or a missing character
    }
    result.hasVolumeStep = true;
    std::string key(text);
    // The digit's place is blanked before the search, so cells that differ only in that character
    // find the same entry.
    key[kVolumeDigitIndex] = ' ';
    result.position = positionOf(key);
    return result;
}

}  // namespace valdorin
