// Where Help > Contents finds the user manual, and what it says when there is none.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/Manual.h"
#include "support/TempDir.h"

namespace valdorin {
namespace {

namespace stdfs = std::filesystem;

class Manual : public ::testing::Test {
  protected:
    void SetUp() override {
        // bin sits under root, so in this layout root/share/doc/valdorin is the installed place
        // that findManual reaches from bin.
        program = root / "home/programdir";
        bin = root / "bin";
        stdfs::create_directories(program);
        stdfs::create_directories(bin);
        stdfs::create_directories(root / "share/doc/valdorin");
    }
    // Any content will do; only the file's presence matters.
    static void touch(const stdfs::path& p) { std::ofstream(p) << "<html></html>"; }

    // root is initialized from scratch's path, so scratch must stay declared before it.
    const testing::TempDir scratch{"valdorin-manual"};
    const stdfs::path root = scratch.path();
    stdfs::path program;
    stdfs::path bin;
};

TEST_F(Manual, TheProgramDirectorysOwnManualComesFirstWhateverItsCase) {
    touch(program / "Valdorin.HTML");
    touch(bin / "valdorin.html");
    touch(root / "share/doc/valdorin/valdorin.html");
    // The program directory wins even though all three places hold a manual.
    EXPECT_EQ(findManual(program, bin), program / "Valdorin.HTML");
}

TEST_F(Manual, ThenTheOneBesideTheProgramThenTheInstalledOne) {
    touch(root / "share/doc/valdorin/valdorin.html");
    // At first only the installed manual exists. Once bin holds one too, bin comes before it.
    EXPECT_EQ(findManual(program, bin), root / "share/doc/valdorin/valdorin.html");
    touch(bin / "valdorin.html");
    EXPECT_EQ(findManual(program, bin), bin / "valdorin.html");
}

TEST_F(Manual, NoneFoundNamesTheManualAndEveryPlaceLookedAt) {
    // A directory is no manual.
    stdfs::create_directories(program / "valdorin.html");
    stdfs::create_directories(bin / "valdorin.html");
    EXPECT_EQ(findManual(program, bin), std::nullopt);
    const std::string message = manualMissingMessage(program, bin);
    EXPECT_NE(message.find("\"valdorin.html\" was not found"), std::string::npos) << message;
    // Every place that manualPlaces lists must appear in the message.
    for (const auto& place : manualPlaces(program, bin))
        EXPECT_NE(message.find(place.string()), std::string::npos) << place;
}

}  // namespace
}  // namespace valdorin
