// The work as one value: taking it from the grid and putting it back, and the recovery copy's
// text, which must read back to the same work and refuse anything damaged without crashing.

#include "song/WorkState.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "support/TempDir.h"

namespace valdorin::song {
namespace {

// A work with every kind of text a line file finds awkward.
WorkState awkwardWork() {
    GridTable grid;
    grid.setRowCount(10);
    grid.setCell(0, 0, "Beat\\1");
    grid.setCell(2, 0, "8");
    grid.setCell(1, 2, "Kick      [5]");
    grid.setCell(6, 9, "line\r\nbreak");
    grid.setCell(3, 40, "hidden \xE9t\xE9");  // kept beyond the row count
    WorkState work;
    takeGrid(grid, work);
    work.patternName = "Beat\\1";
    work.tempo = 140;
    work.savedGlobalTempo = 1;
    work.loopCount = 25;
    work.playList = {{"A", false}, {"", true}, {"+x\\n", true}, {"-", false}};
    work.songTitle = "My \\r song\n";
    work.caption = "Valdorin Pro v4.0 - My song";
    return work;
}

// The same work with the 32 sample slots the recovery copy keeps: a sample with every setting
// away from its start value, and awkward texts in the file names.
WorkState awkwardWorkWithSlots() {
    WorkState work = awkwardWork();
    work.sampleSlots.assign(32, kits::SlotState{"Blank.wav", 44100, 0, 0, 0, 0});
    work.sampleSlots[0] = {"C:\\Samples\\Snare\r\n2.wav", 22050, -1500, -700, 44100, -1200};
    work.sampleSlots[31] = {"/home/me/caf\xE9.wav", -5, 10000, -10000, 2147483647, 1000000000};
    work.sampleSlots[7] = {"", 0, 0, 0, 0, 0};  // left without sound by a failed open
    return work;
}

TEST(WorkState, TheGridGoesBackExactlyAsItWasTaken) {
    const WorkState work = awkwardWork();
    EXPECT_EQ(work.keptRows(), 41);  // trailing empty rows are left out
    GridTable other;
    other.setCell(5, 60, "left over");  // a text the work does not hold is emptied
    other.setCell(1, 2, "Snare     [ ]");
    putGrid(work, other);
    WorkState again;
    takeGrid(other, again);
    again.patternName = work.patternName;
    again.tempo = work.tempo;
    again.savedGlobalTempo = work.savedGlobalTempo;
    again.loopCount = work.loopCount;
    again.playList = work.playList;
    again.songTitle = work.songTitle;
    again.caption = work.caption;
    EXPECT_EQ(again, work);
    EXPECT_EQ(other.cell(5, 60), "");
    EXPECT_EQ(other.rowCount(), 10);
}

TEST(WorkState, TheRecoveryTextReadsBackToTheSameWork) {
    for (const WorkState& work : {WorkState{}, awkwardWork(), awkwardWorkWithSlots()}) {
        const std::string text = recoveryText(work);
        EXPECT_EQ(readRecoveryText(text), work);
        EXPECT_EQ(text.substr(text.size() - 5), "end\r\n");
        // One value a line: no text breaks its line.
        std::size_t lines = 0;
        for (std::size_t i = 0; i + 1 < text.size(); ++i) {
            if (text[i] == '\r') {
                EXPECT_EQ(text[i + 1], '\n') << "at " << i;
            }
        }
        for (char c : text)
            lines += c == '\n';
        EXPECT_EQ(lines,
                  12 + work.cells.size() + work.playList.size() + 6 * work.sampleSlots.size());
    }
}

// Copies written before the slots were kept still read: a work without slots.
TEST(WorkState, ACopyWithoutSlotsStillReads) {
    WorkState work = awkwardWork();
    std::string text = recoveryText(work);
    ASSERT_EQ(text.rfind("Valdorin recovery 2\r\n", 0), 0u);
    text.replace(0, 19, "Valdorin recovery 1");
    text.replace(text.size() - 8, 3, "");  // the slot count "0" before "end"
    ASSERT_EQ(text.substr(text.size() - 9), "--\r\nend\r\n");
    EXPECT_EQ(readRecoveryText(text), work);

    // The seeds of the reader's fuzz target: copies of both kinds.
    const std::filesystem::path corpus =
        std::filesystem::path(VALDORIN_TEST_DATA) / ".." / "fuzz" / "corpus" / "recovery";
    int withSlots = 0;
    int withoutSlots = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        SCOPED_TRACE(entry.path().filename().string());
        const WorkState read = readRecoveryFile(entry.path());
        (read.sampleSlots.empty() ? withoutSlots : withSlots) += 1;
    }
    EXPECT_GT(withSlots, 0);
    EXPECT_GT(withoutSlots, 0);
}

// Mute and solo are kept only while some toggle is on: with all off, the copy is the same as a
// copy written before there were toggles.
TEST(WorkState, MuteAndSoloAreKeptInTheCopyWhileAnyIsOn) {
    WorkState work = awkwardWorkWithSlots();
    const std::string without = recoveryText(work);
    ASSERT_EQ(without.rfind("Valdorin recovery 2\r\n", 0), 0u);
    work.mutes.mute = {false, true, false, false, false, true};
    work.mutes.solo = {false, false, true, false, false, false};
    const std::string with = recoveryText(work);
    EXPECT_EQ(with.rfind("Valdorin recovery 3\r\n", 0), 0u);
    EXPECT_EQ(with.substr(with.size() - 23), "\r\n010001\r\n001000\r\nend\r\n");
    EXPECT_EQ(readRecoveryText(with), work);
    // Everything but the header and the two toggle lines is as before.
    EXPECT_EQ(with.substr(19, with.size() - 19 - 23), without.substr(19, without.size() - 19 - 7));

    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = with;
        const auto at = text.rfind(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    const std::vector<std::pair<const char*, std::string>> damaged = {
        {"toggle line too short", replaced("010001\r\n", "01000\r\n")},
        {"toggle line not 0 or 1", replaced("001000\r\n", "002000\r\n")},
        {"a toggle line missing", replaced("001000\r\n", "")},
        {"all off in a copy of that kind", replaced("010001\r\n001000", "000000\r\n000000")},
        {"toggles in a copy of the second kind",
         "Valdorin recovery 2" + with.substr(std::string("Valdorin recovery 3").size())},
    };
    for (const auto& [name, text] : damaged) {
        try {
            readRecoveryText(text);
            ADD_FAILURE() << name << ": accepted";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "The recovery copy is damaged") << name;
        }
    }
}

TEST(WorkState, ADamagedCopyIsRefusedWithOneMessage) {
    const std::string good = recoveryText(awkwardWorkWithSlots());
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"other file", "Valdorin recovery 3\r\n"},
        {"header only", "Valdorin recovery 2\r\n"},
        {"cut short", good.substr(0, good.size() / 2)},
        {"no last line end", good.substr(0, good.size() - 2)},
        {"line after the end", good + "more\r\n"},
        {"no end line", replaced("end\r\n", "")},
        {"row count 0", replaced("\r\n10\r\n41\r\n", "\r\n0\r\n41\r\n")},
        {"rows beyond the file", replaced("\r\n10\r\n41\r\n", "\r\n10\r\n99999999\r\n")},
        {"rows not a number", replaced("\r\n10\r\n41\r\n", "\r\n10\r\nx\r\n")},
        {"tempo 141", replaced("\r\n140\r\n1\r\n25\r\n", "\r\n141\r\n1\r\n25\r\n")},
        {"loop count 0", replaced("\r\n140\r\n1\r\n25\r\n", "\r\n140\r\n1\r\n0\r\n")},
        {"negative play list", replaced("\r\n4\r\n-A", "\r\n-1\r\n-A")},
        {"play list beyond the file", replaced("\r\n4\r\n-A", "\r\n2147483647\r\n-A")},
        {"entry without a mark", replaced("\r\n-A\r\n", "\r\nA\r\n")},
        {"bad escape", replaced("Beat\\\\1", "Beat\\q1")},
        {"escape at the end", replaced("Beat\\\\1", "Beat\\")},
        {"31 slots", replaced("\r\n32\r\nC:", "\r\n31\r\nC:")},
        {"33 slots", replaced("\r\n32\r\nC:", "\r\n33\r\nC:")},
        {"slots beyond the file", replaced("\r\n32\r\nC:", "\r\n2147483647\r\nC:")},
        {"slot frequency not a number", replaced("\r\n22050\r\n-1500", "\r\n22k\r\n-1500")},
        {"semitone offset beyond its range",
         replaced("\r\n1000000000\r\nend", "\r\n1000000100\r\nend")},
        {"a slot line missing", replaced("\r\n-700\r\n", "\r\n")},
        {"slots in a copy of the first kind",
         "Valdorin recovery 1" + good.substr(std::string("Valdorin recovery 2").size())},
        {"trailing empty row",
         "Valdorin recovery 2\r\n18\r\n1\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"  // 7 empty cells
         "\r\n60\r\n60\r\n1\r\n\r\n\r\n0\r\n0\r\nend\r\n"},
    };
    for (const auto& [name, text] : cases) {
        try {
            readRecoveryText(text);
            ADD_FAILURE() << name << ": accepted";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "The recovery copy is damaged") << name;
        }
    }
}

TEST(WorkState, AFileTooLargeToBeACopyIsNotRead) {
    const testing::TempDir scratch("vws");
    const fs::Path dir = scratch.path();
    EXPECT_THROW(readRecoveryFile(dir / "missing.dat"), Error);
    {
        std::ofstream big(dir / "big.dat", std::ios::binary);
        big.seekp(static_cast<std::streamoff>(kMaxRecoveryBytes) + 1);
        big.put('\n');
    }
    try {
        readRecoveryFile(dir / "big.dat");
        ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "The recovery copy is damaged");
    }
    fs::writeFileAtomic(dir / "good.dat", recoveryText(awkwardWork()));
    EXPECT_EQ(readRecoveryFile(dir / "good.dat"), awkwardWork());
}

}  // namespace
}  // namespace valdorin::song
