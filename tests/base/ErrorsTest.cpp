/*
 * Checks the error texts for failed file operations and how messages are shortened before they are
 * shown. A file error has a heading line, then a second line with the file name and the system's
 * reason. readableMessage limits both the length of each line and the number of lines.
 */
#include "base/Errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

namespace valdorin {
namespace {

TEST(FileMessages, KeepTheProgramsWordingAndNameTheFileAndTheReasonBelow) {
    // systemReason turns an errno value into its text. The file errors below put these two reasons
    // after the file name.
    EXPECT_EQ(systemReason(ENOSPC), "No space left on device");
    EXPECT_EQ(systemReason(EACCES), "Permission denied");
    try {
        throwStreamWriteError("/songs/x.wav", systemReason(ENOSPC));
        // Reached only when no Error was thrown, which fails the test.
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Stream write error\n/songs/x.wav: No space left on device");
    }
    try {
        throwCannotCreate("out.wav", systemReason(EACCES));
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Cannot create file out.wav\nout.wav: Permission denied");
    }
}

TEST(ReadableMessage, CutsLongLinesInTheirMiddleAndTooManyLinesAtTheEnd) {
    const std::string ordinary = "Stream write error\n/songs/x.wav: No space left on device";
    EXPECT_EQ(readableMessage(ordinary), ordinary);
    EXPECT_EQ(readableMessage(""), "");
    EXPECT_EQ(readableMessage("a\n"), "a\n");
    const std::string exact(kReadableLineLength, 'x');
    EXPECT_EQ(readableMessage(exact), exact);

    // A 10 MB song entry named in a message: the start and the end of the line stay.
    const std::string entry =
        "/home/me/songs/" + std::string(10 << 20, 'a') + "/the end of the name.pat";
    // The entry appears on both lines, so each line is longer than kReadableLineLength and both
    // must be cut.
    const std::string shown = readableMessage("Cannot open file " + entry + "\n" + entry + ": x");
    const auto cut = shown.find('\n');
    ASSERT_NE(cut, std::string::npos);
    const std::string first = shown.substr(0, cut);
    EXPECT_EQ(first.size(), kReadableLineLength);
    EXPECT_TRUE(first.starts_with("Cannot open file /home/me/songs/aaa")) << first;
    EXPECT_TRUE(first.ends_with("aaa/the end of the name.pat")) << first;
    EXPECT_NE(first.find("..."), std::string::npos);
    EXPECT_TRUE(shown.ends_with("the end of the name.pat: x")) << shown;
    // At most two lines of kReadableLineLength each, plus the newline between them.
    EXPECT_LE(shown.size(), 2 * kReadableLineLength + 1);

    std::string many;
    for (int i = 0; i < 100000; ++i)
        many += "line " + std::to_string(i) + "\n";
    const std::string fewer = readableMessage(many);
    EXPECT_EQ(std::count(fewer.begin(), fewer.end(), '\n'), kReadableLines - 1);
    EXPECT_TRUE(fewer.starts_with("line 0\nline 1\n"));
    EXPECT_TRUE(fewer.ends_with("\nline 10\n...")) << fewer;
}

}  // namespace
}  // namespace valdorin
