/*
 * Checks the text helpers: integer parsing and its error text, rounding of halves, case-blind
 * comparison, short file names, and the round trip through UTF-8.
 */
#include "base/Text.h"

#include <gtest/gtest.h>

#include "base/Errors.h"

namespace valdorin {
namespace {

TEST(StrToInt, AcceptsSignedDecimalWithLeadingBlanks) {
    EXPECT_EQ(strToInt("16"), 16);
    EXPECT_EQ(strToInt("-300"), -300);
    EXPECT_EQ(strToInt("+7"), 7);
    EXPECT_EQ(strToInt("  42"), 42);
    // The lowest 32-bit value is accepted, while 2147483648 below is out of range.
    EXPECT_EQ(strToInt("-2147483648"), -2147483648LL);
}

TEST(StrToInt, RejectsWithTheInvalidNumberMessage) {
    // Leading blanks pass but trailing ones, as in "4 ", do not. Each rejection quotes the text
    // exactly in its message.
    for (const char* bad : {"", " ", "12a", "4 ", "x", "2147483648", "1.5", "-"}) {
        try {
            strToInt(bad);
            ADD_FAILURE() << "accepted '" << bad << "'";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("'") + bad + "' is not a valid integer value");
        }
    }
}

TEST(NearInt, HalvesGoToTheEvenNeighbour) {
    // 112.5 goes down to 112 and 113.5 up to 114, each to its even neighbour.
    EXPECT_EQ(nearInt(112.5), 112);
    EXPECT_EQ(nearInt(113.5), 114);
    EXPECT_EQ(nearInt(-0.5), 0);
    EXPECT_EQ(nearInt(51.43), 51);
}

TEST(SameText, IgnoresCaseOfAccentedLettersToo) {
    EXPECT_TRUE(sameText("SHORT KICK[ ]", "short kick[ ]"));
    EXPECT_TRUE(sameText("\xE9t\xE9", "\xC9T\xC9"));  // été / ÉTÉ in Windows-1252
    EXPECT_FALSE(sameText("Kick", "Kick "));
}

TEST(ShortName, CutsExtensionThenKeepsEightCharacters) {
    EXPECT_EQ(shortName("/home/u/LongSampleName.wav"), "LongSamp");
    EXPECT_EQ(shortName("C:\\x\\Blank.wav"), "Blank");
    EXPECT_EQ(shortName("a.w"), "");
    // A drive prefix with no separator is removed as well.
    EXPECT_EQ(fileNamePart("C:kick.wav"), "kick.wav");
}

TEST(Utf8, EveryByteSurvivesTheRoundTrip) {
    std::string all;
    // Every byte value except zero, so each single byte must map to UTF-8 and back unchanged.
    for (int c = 1; c < 256; ++c)
        all += static_cast<char>(c);
    EXPECT_EQ(fromUtf8(toUtf8(all)), all);
    EXPECT_EQ(toUtf8("\x80"), "\xE2\x82\xAC");  // the euro sign
}

}  // namespace
}  // namespace valdorin
