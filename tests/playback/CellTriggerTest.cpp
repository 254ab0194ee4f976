/*
 * Checks how cell texts and chooser texts turn into sound calls. A SoundRecorder logs each call as
 * text, such as "volume 1 -4500" or "restart 7". It can also be told which kit positions are
 * missing and which slots have no sound. triggerCell decodes a grid cell: either an instrument
 * name with a bracketed volume digit, or "Sample" with a slot number. previewPosition and
 * previewChooser instead take the chooser text as it stands. The tests show that a decode error
 * throws before anything is recorded, while a missing sound is passed over without an error.
 */
#include "playback/CellTrigger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "playback/SoundRecorder.h"

namespace valdorin::playback {
namespace {

using Recorder = SoundRecorder;

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One parameter row: the cell text and the recorder calls it must produce, in order.
struct TriggerCase {
    const char* text;
    std::vector<std::string> calls;
};

class TriggerCell : public ::testing::TestWithParam<TriggerCase> {};

TEST_P(TriggerCell, SoundsWhatTheLookupRuleDecodes) {
    Recorder r;
    triggerCell(GetParam().text, r);
    EXPECT_EQ(r.calls, GetParam().calls);
}

// Each volume digit costs 500: "[9]" gives 9 × -500 = -4500 and "[3]" gives -1500. The volume call
// comes before the play call of the same position. "Tamb" is position 16, so "[5]" gives "volume
// 16 -2500". Slot numbers run from 1 to 32, so "Sample33" sounds nothing, and so do a name without
// brackets, a trailing extra bracket and an unknown name.
INSTANTIATE_TEST_SUITE_P(
    Texts, TriggerCell,
    ::testing::Values(
        // The volume step sets -500 per step before the entry starts.
        TriggerCase{"Kick      [9]", {"volume 1 -4500", "play 1"}},
        TriggerCase{"Kick      [0]", {"volume 1 0", "play 1"}},
        TriggerCase{"Kick      [ ]", {"volume 1 -500", "play 1"}},   // a blank counts as 1
        TriggerCase{"SNARE     [3]", {"volume 3 -1500", "play 3"}},  // names are case-blind
        TriggerCase{"Tamb      [5]", {"volume 16 -2500", "play 16"}},
        TriggerCase{"Sample1", {"restart 1"}}, TriggerCase{"sample32", {"restart 32"}},
        TriggerCase{"Sample3", {"restart 3"}},
        // No instrument: nothing at all.
        TriggerCase{"", {}}, TriggerCase{"Sample33", {}}, TriggerCase{"Kick", {}},
        TriggerCase{"Kick      [9]]", {}}, TriggerCase{"Bongo     [4]", {}}));

TEST(TriggerCellErrors, AnUndecodableTextRaisesBeforeAnythingSounds) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Each case names the message the thrown Error must carry.
    const Case cases[] = {
        {"Kick      [x]", "'x' is not a valid integer value"},
        {"Kick      [", "'' is not a valid integer value"},  // 11 characters: no digit at all
        {"Sample12345", "'' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Recorder r;
        try {
            triggerCell(c.text, r);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // After a throw the recorder must still be empty, so decoding finishes before the first
        // sound call.
        EXPECT_THAT(r.calls, IsEmpty());
    }
}

// Snare is kit position 3, so missingKit makes its lookup fail, and silentSlots makes slot 5 have
// no sound. Neither failure throws or logs a call, and the recorder keeps working for the next
// cell.
TEST(TriggerCellErrors, AMissingKitEntryOrASlotWithoutSoundIsSilent) {
    Recorder r;
    r.missingKit = {3};
    r.silentSlots = {5};
    EXPECT_NO_THROW(triggerCell("Snare     [2]", r));
    EXPECT_NO_THROW(triggerCell("Sample5", r));
    triggerCell("Sample6", r);  // the next cell sounds as usual
    EXPECT_THAT(r.calls, ElementsAre("restart 6"));
}

TEST(PreviewPosition, TakesTheChooserTextAsItStandsAndFallsBackToTheTambourine) {
    struct Case {
        const char* text;
        int position;
    };
    // Position 0 means nothing to play. Slots come after the 16 kit positions, so "Sample20" is 16
    // + 20 = 36. Any text that is not an exact instrument list entry falls back to 16, the
    // tambourine.
    const Case cases[] = {
        {"", 0},
        {"Kick      [ ]", 1},
        {"kick      [ ]", 1},
        {"Tamb      [ ]", 16},
        {"Sample20", 36},
        {"Bongo", 16},
        // The volume digit is not decoded here: this is no instrument list entry.
        {"Kick      [9]", 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(previewPosition(c.text), c.position) << c.text;
}

// A preview issues no volume call: the kit entry plays at whatever volume it already has. "Made
// up" falls back to position 16, and the empty text sounds nothing.
TEST(PreviewChooser, PlaysTheKitEntryAtItsOwnVolumeAndRestartsSlots) {
    Recorder r;
    previewChooser("Kick      [ ]", r);
    previewChooser("Made up", r);
    previewChooser("Sample7", r);
    previewChooser("", r);
    EXPECT_THAT(r.calls, ElementsAre("play 1", "play 16", "restart 7"));
}

// The tambourine fallback for "Bongo" and slot 1 both fail here, quietly and without any recorded
// call.
TEST(PreviewChooser, PassesOverFailures) {
    Recorder r;
    r.missingKit = {16};
    r.silentSlots = {1};
    EXPECT_NO_THROW(previewChooser("Bongo", r));
    EXPECT_NO_THROW(previewChooser("Sample1", r));
    EXPECT_THAT(r.calls, IsEmpty());
}

}  // namespace
}  // namespace valdorin::playback
