#include "core/PanFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "base/Errors.h"

namespace valdorin {
namespace {

// Lines that all read as centred, so a test only needs to set the lines it cares about.
std::vector<std::string> centredLines(std::size_t count) {
    std::vector<std::string> lines(count, "0");
    return lines;
}

TEST(PanFile, WritesSeventeenLinesWithLineZeroAlwaysZero) {
    Pans pans{};
    pans[2] = -300;  // the snare, instrument list entry 3
    pans[15] = 2000;
    const auto lines = panFileLines(pans);
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines[0], "0");
    EXPECT_EQ(lines[3], "-300");
    EXPECT_EQ(lines[16], "2000");
    EXPECT_EQ(lines[1], "0");
}

TEST(PanFile, ReadsBackWhatItWrites) {
    Pans pans{};
    for (int i = 0; i < kPanCount; ++i)
        pans[i] = (i - 8) * 250;
    const PanReading read = readPanLines(panFileLines(pans), "Panning.dat");
    EXPECT_EQ(read.pans, pans);
    EXPECT_EQ(read.problems, "");
}

TEST(PanFile, IgnoresLineZeroAndLinesAfterSixteen) {
    auto lines = centredLines(20);
    lines[0] = "not a number";
    lines[3] = "-300";
    lines[17] = "junk";
    const PanReading read = readPanLines(lines, "Panning.dat");
    EXPECT_EQ(read.problems, "");
    const Pans& pans = read.pans;
    EXPECT_EQ(pans[2], -300);
    EXPECT_EQ(panFromLines(lines, 3), -300);
    for (int i = 0; i < kPanCount; ++i) {
        if (i != 2) {
            EXPECT_EQ(pans[i], 0) << i;
        }
    }
}

// Every line is read: a line that is not a whole number, or one the file lacks, leaves only
// its own instrument centred and is named by file and line (counted from 1, as an editor
// shows it); the others keep their values.
TEST(PanFile, ABadLineCentresOnlyItsOwnInstrumentAndIsNamed) {
    struct Case {
        const char* what;
        std::map<int, std::string> replaced;  // line (from 0) -> text; other lines hold 100 * line
        std::size_t lineCount;
        std::vector<int> centred;  // instruments left at 0
        std::string problems;
    };
    const std::vector<Case> cases = {
        {"a word after 400",
         {{5, "abc"}},
         17,
         {5},
         "Panning.dat, line 6: 'abc' is not a valid integer value"},
        {"two bad lines",
         {{1, "-3OO"}, {16, ""}},
         17,
         {1, 16},
         "Panning.dat, line 2: '-3OO' is not a valid integer value\n"
         "Panning.dat, line 17: '' is not a valid integer value"},
        {"a file of 15 lines",
         {},
         15,
         {15, 16},
         "Panning.dat, line 16: '' is not a valid integer value\n"
         "Panning.dat, line 17: '' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines;
        // Line i holds 100 × i, so instrument i expects 100 × i unless it is listed as centred.
        for (std::size_t i = 0; i < c.lineCount; ++i)
            lines.push_back(std::to_string(100 * i));
        for (const auto& [line, text] : c.replaced)
            lines[static_cast<std::size_t>(line)] = text;
        const PanReading read = readPanLines(lines, "Panning.dat");
        EXPECT_EQ(read.problems, c.problems);
        for (int i = 1; i <= kPanCount; ++i) {
            const bool centred =
                std::find(c.centred.begin(), c.centred.end(), i) != c.centred.end();
            // Instrument i is stored at index i - 1.
            EXPECT_EQ(read.pans[static_cast<std::size_t>(i - 1)], centred ? 0 : 100 * i) << i;
        }
    }
}

TEST(PanFile, OneInstrumentsPanRaisesTheInvalidNumberError) {
    auto lines = centredLines(16);
    lines[5] = "abc";
    EXPECT_EQ(panFromLines(lines, 4), 0);
    // Instrument 5 reads "abc". Instrument 16 lies past the 16 lines (0 to 15), so it reads as
    // empty text.
    for (int instrument : {5, 16}) {
        try {
            panFromLines(lines, instrument);
            ADD_FAILURE() << "accepted line " << instrument;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), instrument == 5 ? "'abc' is not a valid integer value"
                                                   : "'' is not a valid integer value");
        }
    }
}

}  // namespace
}  // namespace valdorin
