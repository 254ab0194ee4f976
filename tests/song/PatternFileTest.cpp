/*
 * Checks the pattern file format in both directions: building its line list from a grid, tempo,
 * loop count and slot lines, writing it, and reading it back into a GridTable plus the returned
 * head values. It also covers reading single slot lines, refusing pattern names, building and
 * finding pattern paths, and ordering the library list. The tests show the layout: seven lines per
 * grid row for rows 0 to L+2, then a tempo line and a loop line, then a file name line and a
 * frequency line for each of the 32 slots. A length-L file therefore has 7(L+3) + 66 lines.
 * Reference files are compared byte for byte.
 */
#include "song/PatternFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "base/Errors.h"
#include "core/GridTable.h"
#include "support/PatternFiles.h"
#include "support/TempDir.h"

namespace valdorin::song {
namespace {

// The reference pattern files, found under the directory that the VALDORIN_TEST_DATA definition
// names.
const fs::Path kPatterns = fs::Path(VALDORIN_TEST_DATA) / "patterns";

// The raw file bytes as a string, so comparisons see the CRLF line ends and the non-ASCII bytes
// exactly as stored.
std::string fileBytes(const fs::Path& path) {
    const auto bytes = fs::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// The grid as Update Time and the editing commands leave it: header row, channel headers and
// labels 1 to L+1 (the last in the hidden row L+2).
GridTable patternGrid(const std::string& name, int length, int beat) {
    GridTable grid;
    grid.setCell(0, 0, name);
    grid.setCell(1, 0, "Length:");
    grid.setCell(2, 0, std::to_string(length));
    grid.setCell(3, 0, "Time:");
    grid.setCell(4, 0, std::to_string(beat));
    // The writer emits row L+2 even though it lies beyond the row count, so the grid has to keep
    // cells past its row count; the Beat1 test reads that row's label back.
    grid.setRowCount(length + 2);
    labelSteps(grid, beat, length + 1);
    writeChannelHeaders(grid);
    return grid;
}

// Every slot is Blank.wav at 22050 Hz, which is what Beat1.pat holds on its slot lines.
SlotLines blankSlots() {
    SlotLines slots;
    for (auto& s : slots)
        s = {"Blank.wav", 22050};
    return slots;
}

// The 16-step pattern stored in Groove16.pat.
struct Groove {
    using G = testing::Groove16;
    // Members are initialised before the constructor body runs, so fillCells writes into a grid
    // that is already shaped and labelled.
    GridTable grid = patternGrid(G::kName, G::kLength, G::kBeat);
    SlotLines slots = G::slotLines();
    Groove() { G::fillCells(grid); }
    std::vector<std::string> lines() const {
        // The writer takes the length as an argument rather than reading the grid's length cell.
        return patternFileLines(grid, G::kLength, G::kTempo, G::kLoops, slots);
    }
};

// Passes only when f throws a valdorin Error with exactly this text. No throw records a failure
// and the test continues, while an exception of any other type escapes and fails the test.
void expectError(const std::function<void()>& f, const std::string& message) {
    try {
        f();
        ADD_FAILURE() << "no error, expected: " << message;
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

// The error for an empty line. It is also what a read past the end of the lines gives, as the
// empty-file and short-file cases show.
const std::string kEmptyNumber = "'' is not a valid integer value";

// Each test gets a fresh temporary directory. scratch_ is declared before dir_, so the path is
// taken from a TempDir that has already been constructed.
class PatternDir : public ::testing::Test {
  protected:
    // Writes a single byte; only the file's name and its existence matter to findPatternFile.
    void touch(const std::string& name) { fs::writeFileAtomic(dir_ / name, std::string_view("x")); }
    const testing::TempDir scratch_{"valdorin-pattern"};
    const fs::Path dir_ = scratch_.path();
};

// ---- Writing ----

TEST(PatternFileWrite, SixteenStepsMatchTheReferenceByteForByte) {
    const auto lines = Groove().lines();
    ASSERT_EQ(lines.size(), 199u);  // 7 x 19 + 66
    EXPECT_EQ(lines[2], "16");
    // joinLines ends every line with CRLF, including the last, as the next check shows.
    const std::string bytes = fs::joinLines(lines);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    EXPECT_EQ(bytes, fileBytes(kPatterns / "Groove16.pat"));
}

TEST(PatternFileWrite, Beat1MatchesTheLineByLineExample) {
    GridTable grid = patternGrid("Beat1", 4, 4);
    grid.setCell(1, 2, "Kick      [3]");
    const auto lines = patternFileLines(grid, 4, 60, 1, blankSlots());
    ASSERT_EQ(lines.size(), 115u);
    EXPECT_EQ(lines[0], "Beat1");
    EXPECT_EQ(lines[8], "Channel:1");
    EXPECT_EQ(lines[13], "Channel:6");
    EXPECT_EQ(lines[14], "1:0*");
    EXPECT_EQ(lines[15], "Kick      [3]");
    EXPECT_EQ(lines[42], "5:0*");  // row 6, beyond the row count
    EXPECT_EQ(lines[49], "60");
    EXPECT_EQ(lines[50], "1");
    EXPECT_EQ(lines[51], "Blank.wav");
    EXPECT_EQ(lines[114], "22050");
    EXPECT_EQ(fs::joinLines(lines), fileBytes(kPatterns / "Beat1.pat"));
}

// Negative lengths and lengths above kMaxPatternLength throw before any line is built. Length 0 is
// allowed and gives 7 × 3 + 66 = 87 lines.
TEST(PatternFileWrite, RefusesLengthsThatCouldNotBeReadBack) {
    const GridTable grid;
    for (int length : {-1, -3, kMaxPatternLength + 1, 2000000000}) {
        SCOPED_TRACE(length);
        expectError([&] { patternFileLines(grid, length, 60, 1, blankSlots()); },
                    "Pattern length " + std::to_string(length) + " cannot be saved");
    }
    EXPECT_EQ(patternFileLines(grid, 0, 60, 1, blankSlots()).size(), 7u * 3 + 66);
}

TEST_F(PatternDir, WritingReplacesTheFileWholeAndReadsBackIdentically) {
    const fs::Path path = dir_ / "Groove.pat";
    // The old content is longer than nothing, yet the result equals the reference exactly, so no
    // tail of the old file remains after the write.
    fs::writeFileAtomic(path, std::string_view("an older, longer file\r\n"));
    writePatternFile(path, Groove().lines());
    EXPECT_EQ(fileBytes(path), fileBytes(kPatterns / "Groove16.pat"));
    EXPECT_EQ(fs::readLines(path), Groove().lines());
}

// ---- Reading ----

TEST(PatternFileRead, LoadsTheReferenceIntoTheGrid) {
    const auto lines = fs::readLines(kPatterns / "Groove16.pat");
    GridTable grid;
    grid.setRowCount(34);
    grid.setCell(2, 25, "kept");  // beyond row L+2: loading leaves it
    // The head returns the length, tempo and loop count. The grid's row count becomes L + 2 = 18,
    // replacing the 34 set above.
    const PatternHead head = readPattern(lines, grid, "Groove16.pat");
    EXPECT_EQ(head.length, 16);
    EXPECT_EQ(head.tempo, 90);
    EXPECT_EQ(head.loops, 2);
    EXPECT_EQ(grid.rowCount(), 18);
    EXPECT_EQ(grid.cell(2, 25), "kept");
    const Groove g;
    // The comparison runs up to row 18 = L + 2 inclusive, so the hidden row beyond the row count
    // is copied as well.
    for (int r = 0; r <= 18; ++r)
        for (int c = 0; c < GridTable::kColumns; ++c)
            EXPECT_EQ(grid.cell(c, r), g.grid.cell(c, r)) << c << "," << r;
    EXPECT_EQ(grid.cell(2, 4), "Caf\xE9 typed");  // Windows-1252 bytes unchanged
    EXPECT_EQ(grid.cell(5, 0), "\xE9t\xE9");
    // Saved again, the same bytes.
    EXPECT_EQ(fs::joinLines(patternFileLines(grid, 16, head.tempo, head.loops, g.slots)),
              fileBytes(kPatterns / "Groove16.pat"));
}

TEST(PatternFileRead, SlotLines) {
    const auto lines = fs::readLines(kPatterns / "Groove16.pat");
    EXPECT_EQ(slotFileName(lines, 16, 1), "Blank.wav");
    EXPECT_EQ(slotFileName(lines, 16, 3), "C:\\Samples\\Snare 2.wav");
    EXPECT_EQ(slotFrequency(lines, 16, 3), 44100);
    EXPECT_EQ(slotFileName(lines, 16, 32), "/home/me/caf\xE9.wav");
    EXPECT_EQ(slotFrequency(lines, 16, 32), 11025);
}

// Cutting Beat1.pat to 51 lines keeps everything up to the loop line, so reading still succeeds.
// With no slot lines left, slotFileName gives no value for any slot.
TEST(PatternFileRead, FileEndingAfterTheLoopCountReachesNoSlot) {
    auto lines = fs::readLines(kPatterns / "Beat1.pat");
    lines.resize(51);
    GridTable grid;
    EXPECT_EQ(readPattern(lines, grid, "Beat1.pat").loops, 1);
    for (int s = 1; s <= kSlotCount; ++s)
        EXPECT_FALSE(slotFileName(lines, 4, s)) << s;

    lines.push_back("C:\\x.wav");  // slot 1's name without its frequency line
    EXPECT_EQ(slotFileName(lines, 4, 1), "C:\\x.wav");
    expectError([&] { slotFrequency(lines, 4, 1); }, kEmptyNumber);
    EXPECT_FALSE(slotFileName(lines, 4, 2));
}

// Returns the Beat1 reference with one line replaced; the index has to lie within its 115 lines.
std::vector<std::string> beat1With(int index, std::string text) {
    auto lines = fs::readLines(kPatterns / "Beat1.pat");
    lines[index] = std::move(text);
    return lines;
}

// Indexes 2, 49 and 50 are the length, tempo and loop lines of Beat1. Inputs that are too short
// fail on the first missing line, which reads as empty.
TEST(PatternFileRead, BadNumbersGiveTheInvalidNumberError) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::string message;
    };
    const Case cases[] = {
        {"length", beat1With(2, "four"), "'four' is not a valid integer value"},
        {"tempo", beat1With(49, "6O"), "'6O' is not a valid integer value"},
        {"loops", beat1With(50, ""), kEmptyNumber},
        {"empty file", {}, kEmptyNumber},
        {"two lines", {"Beat1", "Length:"}, kEmptyNumber},
        {"ends inside the grid block", std::vector<std::string>{"Beat1", "Length:", "4", "Time:"},
         kEmptyNumber},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GridTable grid;
        expectError([&] { readPattern(c.lines, grid, "Beat1.pat"); }, c.message);
    }
}

// The 49 lines cover the whole grid block, so rows 0 to 6 are already copied, with row count 4 +
// 2, when the tempo read fails. With a tempo line added, the loop read fails in the same way, and
// again after the grid was copied.
TEST(PatternFileRead, ShortFileKeepsTheRowsCopiedBeforeTheError) {
    auto lines = fs::readLines(kPatterns / "Beat1.pat");
    lines.resize(49);  // the grid block whole, the tempo line gone
    GridTable grid;
    expectError([&] { readPattern(lines, grid, "Beat1.pat"); }, kEmptyNumber);
    EXPECT_EQ(grid.rowCount(), 6);
    EXPECT_EQ(grid.cell(1, 2), "Kick      [3]");
    EXPECT_EQ(grid.cell(0, 6), "5:0*");

    lines.push_back("60");  // the loop count line gone
    GridTable again;
    expectError([&] { readPattern(lines, again, "Beat1.pat"); }, kEmptyNumber);
    EXPECT_EQ(again.cell(1, 2), "Kick      [3]");
}

// The length is checked before the grid is touched. Lengths too large for the file fail as a read
// past the end, negative ones as a damaged file, and in both cases the fresh grid keeps its row
// count of 18 and its cells.
TEST(PatternFileRead, HostileLengthsTouchNothing) {
    struct Case {
        std::string length;
        std::string message;
    };
    const Case cases[] = {
        {"2000000000", kEmptyNumber},  // more rows than the file holds
        {"2147483647", kEmptyNumber},  // 7(L+3) beyond 32 bits
        {"-1", "Pattern file Beat1.pat is damaged"},
        {"-2147483648", "Pattern file Beat1.pat is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        GridTable grid;
        grid.setCell(3, 3, "before");
        expectError([&] { readPattern(beat1With(2, c.length), grid, "Beat1.pat"); }, c.message);
        EXPECT_EQ(grid.rowCount(), 18);
        EXPECT_EQ(grid.cell(3, 3), "before");
        EXPECT_EQ(grid.cell(0, 0), "");
    }
}

// With L = 0 the grid block is 7 × (0 + 3) = 21 lines, covering rows 0 to 2, so the tempo and loop
// lines sit at indexes 21 and 22. The row count becomes 0 + 2.
TEST(PatternFileRead, LengthZeroIsAPatternOfNoSteps) {
    std::vector<std::string> lines(21);
    lines[0] = "Empty";
    lines[2] = "0";
    lines.push_back("140");
    lines.push_back("3");
    GridTable grid;
    const PatternHead head = readPattern(lines, grid, "Empty.pat");
    EXPECT_EQ(head.length, 0);
    EXPECT_EQ(head.tempo, 140);
    EXPECT_EQ(grid.rowCount(), 2);
    EXPECT_EQ(grid.cell(0, 0), "Empty");
}

TEST(PatternFileRead, ValuesAreReturnedAsStored) {
    GridTable grid;
    auto lines = beat1With(49, "500");
    lines[50] = "0";
    const PatternHead head = readPattern(lines, grid, "Beat1.pat");
    EXPECT_EQ(head.tempo, 500);  // the caller clamps
    EXPECT_EQ(head.loops, 0);    // and settles the loop count to 1
}

// ---- Names, paths and the library ----

TEST(PatternName, RejectsNamesThatAreNoSafeFileName) {
    // The refused names include both path separators, the two dot names, a drive colon, the
    // wildcard and redirection characters, quotes, control characters, DEL and an embedded NUL.
    // The NUL survives because its string is built with an explicit length of 5.
    const std::vector<std::string> names = {"a/b",        "../../etc/passwd",
                                            "a\\b",       ".",
                                            "..",         "C:x",
                                            "a*",         "a?",
                                            "say \"hi\"", "<b",
                                            "b>",         "a|b",
                                            "tab\there",  "nl\nx",
                                            "x\x7F",      std::string("nul\0x", 5)};
    for (const std::string& bad : names) {
        SCOPED_TRACE(bad);
        std::string shown = bad;  // control characters are shown as "?"
        for (char& c : shown) {
            // Bytes below 32 and 127 appear as ? in the expected message; the other bytes appear
            // as they are.
            if (static_cast<unsigned char>(c) < 32 || c == 127) {
                c = '?';
            }
        }
        expectError([&] { validatePatternName(bad); },
                    "'" + shown + "' is not a valid pattern name");
        // patternPath and findPatternFile refuse the same names before they touch the file system.
        EXPECT_THROW(patternPath("/tmp", bad), Error);
        EXPECT_THROW(findPatternFile("/tmp", bad), Error);
    }
}

// Only the bare "." and ".." are refused among the dot names; "a.b" and "..." pass, and so does
// the empty name.
TEST(PatternName, AcceptsOrdinaryNames) {
    for (const char* good : {"Beat1", "my beat", "\xE9t\xE9", "a.b", "...", "-x", "(1) [2]", ""})
        EXPECT_NO_THROW(validatePatternName(good)) << good;
}

TEST_F(PatternDir, PatternPathAddsTheExtensionInUtf8) {
    // The .pat extension is appended, and the name's bytes reach the path converted to UTF-8, as
    // the second check shows.
    EXPECT_EQ(patternPath(dir_, "Beat1"), dir_ / "Beat1.pat");
    EXPECT_EQ(patternPath(dir_, "\xE9t\xE9"), dir_ / "\xC3\xA9t\xC3\xA9.pat");
}

// The search matches name plus .pat without regard to case, non-ASCII names included, and gives no
// value when nothing matches. Once a file with the exact case exists, it is preferred.
TEST_F(PatternDir, FindsAnExistingFileWithoutRegardToCase) {
    touch("x.PAT");
    touch("\xC3\x89t\xC3\x89.pat");  // ÉtÉ
    EXPECT_EQ(findPatternFile(dir_, "x"), dir_ / "x.PAT");
    EXPECT_EQ(findPatternFile(dir_, "X"), dir_ / "x.PAT");
    EXPECT_EQ(findPatternFile(dir_, "\xE9t\xE9"), dir_ / "\xC3\x89t\xC3\x89.pat");
    EXPECT_FALSE(findPatternFile(dir_, "y"));
    touch("x.pat");
    EXPECT_EQ(findPatternFile(dir_, "x"), dir_ / "x.pat");  // the exact name first
}

// <Blank> sorts before every other name but not before itself; the remaining names compare without
// regard to case, so Alpha precedes alpha0 as its prefix, and 1st precedes the letters.
TEST(PatternLibrary, BlankFirstThenCaseBlind) {
    std::vector<std::string> names = {"beat", "Zed", "<Blank>", "1st", "Alpha", "BEAT2", "alpha0"};
    std::stable_sort(names.begin(), names.end(), librarySortLess);
    EXPECT_EQ(names, (std::vector<std::string>{"<Blank>", "1st", "Alpha", "alpha0", "beat", "BEAT2",
                                               "Zed"}));
    EXPECT_FALSE(librarySortLess("<Blank>", "<Blank>"));
    EXPECT_TRUE(librarySortLess("<Blank>", "!"));
    EXPECT_FALSE(librarySortLess("0", "<Blank>"));
}

// The position falls after any entry that equals the name without regard to case, so BEAT goes
// after beat at 3; Bz also lands at 3, between beat and Zed; an empty library gives 0.
TEST(PatternLibrary, InsertPositionKeepsTheOrder) {
    const std::vector<std::string> library = {"<Blank>", "Alpha", "beat", "Zed"};
    EXPECT_EQ(libraryInsertPosition(library, "BEAT"), 3u);  // after the entry it equals
    EXPECT_EQ(libraryInsertPosition(library, "1st"), 1u);
    EXPECT_EQ(libraryInsertPosition(library, "zz"), 4u);
    EXPECT_EQ(libraryInsertPosition(library, "Bz"), 3u);
    EXPECT_EQ(libraryInsertPosition({}, "a"), 0u);
}

}  // namespace
}  // namespace valdorin::song
