/*
 * Prepares a program directory for first use: it creates the directory, then writes the default
 * kit, the blank sound and the pan file and creates the temp directory. Each is made only when no
 * entry of that name exists in any letter case, so nothing already present is touched.
 */
#include "kits/ProgramSeed.h"

#include <cerrno>

#include <system_error>

#include "base/Errors.h"
#include "base/KitModel.h"
#include "core/PanFile.h"
#include "core/ProgramFiles.h"
#include "kits/DefaultKit.h"
#include "kits/KitFile.h"
#include "platform/FileSystem.h"

namespace valdorin::kits {

void SeedProgramDirectory(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // create_directories fails quietly for an existing directory, so this test decides; a plain
    // file in the way leaves ec clear and reports ENOTDIR.
    if (!std::filesystem::is_directory(dir, ec))
        throwCannotCreate(fs::textFromPath(dir), systemReason(ec ? ec.value() : ENOTDIR));
    // The program finds its files without regard to letter case, so a user's "panning.dat"
    // already counts as "Panning.dat".
    auto missing = [&](const char* name) { return !fs::findCaseBlind(dir, name); };
    if (missing(kKitFileName)) {
        TWaveCollection kit;
        BuildDefaultKit(kit);
        WriteKitFile(kit, dir / kKitFileName);
    }
    if (missing(kBlankWav))
        fs::writeFileAtomic(dir / kBlankWav, BlankWavBytes());
    if (missing(kPanFileName))
        fs::writeLines(dir / kPanFileName, panFileLines(Pans{}));
    if (missing(kTempDirName)) {
        std::filesystem::create_directory(dir / kTempDirName, ec);
        if (ec)
            throwCannotCreate(fs::textFromPath(dir / kTempDirName), systemReason(ec.value()));
    }
}

}  // namespace valdorin::kits
