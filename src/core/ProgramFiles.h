#pragma once
// The program's own files in its program directory (the current directory at start-up). Looked
// up without regard to letter case (fs::findCaseBlind), created by SeedProgramDirectory.

#include <filesystem>
#include <string>

namespace valdorin {

// The default drum kit.
inline constexpr const char* kKitFileName = "power.dxg";
// The empty-slot sound; a slot is empty when its file name ends in exactly this name.
inline constexpr const char* kBlankWav = "Blank.wav";
// The pans of the sixteen kit instruments, written at close (core/PanFile.h).
inline constexpr const char* kPanFileName = "Panning.dat";
// The folder of working WAV files.
inline constexpr const char* kTempDirName = "temp";
// The sound of kit entry i in the temp directory, "%d.wav": written by the render and the kit
// maker.
inline std::filesystem::path kitEntryFile(const std::filesystem::path& tempDirectory, int entry) {
    return tempDirectory / (std::to_string(entry) + ".wav");
}
// The sound of sample slot k in the temp directory, "sample%d.wav": blank copies at start-up,
// the slot's sound for the render. The mixer reads it under the same name, so that it is one
// file on any file system.
inline std::filesystem::path sampleFile(const std::filesystem::path& tempDirectory, int slot) {
    return tempDirectory / ("sample" + std::to_string(slot) + ".wav");
}
// The render's backing file inside kTempDirName.
inline constexpr const char* kRenderWorkFileName = "work1.tmp";
// The lock a render holds on the work files for its whole run, inside kTempDirName.
inline constexpr const char* kRenderLockFileName = "render.lock";
// The copy of a sample opened in the importer, inside kTempDirName.
inline constexpr const char* kImportedSampleFileName = "Sample1.wav";
// The copy of the unsaved work kept while the program runs, inside kTempDirName
// (song/WorkState.h).
inline constexpr const char* kRecoveryFileName = "recovery.dat";
// The lock the window that keeps the recovery copy holds while it runs, inside kTempDirName:
// one window per program directory keeps a copy.
inline constexpr const char* kRecoveryLockFileName = "recovery.lock";

}  // namespace valdorin
