/*
 * Checks that seeding a program directory fills in only what is missing: an empty temp folder,
 * Blank.wav, a Panning.dat and a power.dxg kit equal to the default kit. Files the user already
 * has, whatever their letter case, are kept byte for byte, and a file standing where the directory
 * should be is reported.
 */
#include "kits/ProgramSeed.h"

#include <gtest/gtest.h>

#include "kits/DefaultKit.h"
#include "kits/KitBytes.h"
#include "kits/KitFile.h"

namespace valdorin::kits {
namespace {

using namespace valdorin::kits::testing;

class Seeding : public ScratchDir {};

TEST_F(Seeding, CreatesWhatIsMissing) {
    const auto pd = dir / "new" / "programdir";
    SeedProgramDirectory(pd);
    EXPECT_TRUE(std::filesystem::is_directory(pd / "temp"));
    EXPECT_TRUE(std::filesystem::is_empty(pd / "temp"));
    EXPECT_EQ(readBytes(pd / "Blank.wav"), BlankWavBytes());
    std::string pans;
    // Seventeen lines of 0, each ended by CR LF.
    for (int i = 0; i < 17; ++i)
        pans += "0\r\n";
    EXPECT_EQ(readBytes(pd / "Panning.dat"), Bytes(pans.begin(), pans.end()));
    TWaveCollection kit, expected;
    ReadKitFile(kit, pd / "power.dxg");
    BuildDefaultKit(expected);
    EXPECT_EQ(KitFileImage(kit), KitFileImage(expected));
    // Exactly four entries, so nothing beyond the four seeded items is written.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pd), {}), 4);
}

TEST_F(Seeding, NeverReplacesTheUsersFiles) {
    writeBytes(dir / "power.dxg", {1, 2, 3});
    writeBytes(dir / "panning.dat", {'5', '\r', '\n'});  // found without regard to case
    std::filesystem::create_directory(dir / "TEMP");
    writeBytes(dir / "TEMP" / "work.wav", {9});
    SeedProgramDirectory(dir);
    // Running twice shows that a second pass leaves the user's files alone too.
    SeedProgramDirectory(dir);
    EXPECT_EQ(readBytes(dir / "power.dxg"), (Bytes{1, 2, 3}));
    EXPECT_EQ(readBytes(dir / "panning.dat"), (Bytes{'5', '\r', '\n'}));
    EXPECT_FALSE(std::filesystem::exists(dir / "Panning.dat") &&
                 !std::filesystem::equivalent(dir / "Panning.dat", dir / "panning.dat"));
    EXPECT_TRUE(std::filesystem::exists(dir / "Blank.wav"));
    // Four entries: the user's three plus the seeded Blank.wav, so no second temp or Panning.dat
    // appeared under another case.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 4);
}

TEST_F(Seeding, AFileInTheWayIsReported) {
    writeBytes(dir / "file", {1});
    EXPECT_EQ(errorOf([&] { SeedProgramDirectory(dir / "file"); }),
              "Cannot create file " + (dir / "file").string() + "\n" + (dir / "file").string() +
                  ": Not a directory");
}

}  // namespace
}  // namespace valdorin::kits
