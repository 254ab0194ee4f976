#include "render/SongRender.h"

#include <cstdio>

#include "base/Errors.h"
#include "core/GridTable.h"
#include "core/InstrumentList.h"
#include "core/ProgramFiles.h"
#include "platform/FileSystem.h"
#include "render/RenderFiles.h"

namespace valdorin::render {

namespace {

// The sample slot's file name; with no slots, every slot is empty.
std::string slotFileName(const RenderJob& job, int slot) {
    return job.sampleSlots != nullptr ? job.sampleSlots->fileName(slot) : std::string(kBlankWav);
}

// The work files of the program directory, held until the lock is destroyed.
fs::FileLock lockWorkFiles(const std::filesystem::path& programDirectory) {
    std::optional<fs::FileLock> lock =
        fs::FileLock::tryLock(programDirectory / kTempDirName / kRenderLockFileName);
    if (!lock)
        throw Error("Another render is using this program directory");
    return std::move(*lock);
}

// Mixer, steps 2 to 7 for stems: one pass into the emptied work file per instrument, each
// saved as a file of its own in the folder and as long as the whole render.
void mixStems(const RenderJob& job, RenderHost& host, const std::filesystem::path& folder) {
    const MixSettings settings = mixSettings(job);
    const std::filesystem::path workFile = renderWorkFile(job.programDirectory);
    // The song is read once, for every stem: Stop and Clear List empty the compiled song while
    // the mixer lets window messages through.
    const SongPlacements song(job.compiled);
    const std::int64_t frames = renderFrames(song, job.instruments, settings);
    const int lineCount = static_cast<int>(job.compiled.size());
    const std::vector<int> instruments = job.instruments;
    for (const int position : instruments) {
        const std::filesystem::path stem = folder / stemFileName(position);
        // Measured again before each stem: the stems before it take their share of the disk.
        checkRenderFits(frames, workFile, stem);
        std::unique_ptr<TWave> destination = openRenderDestination(job.programDirectory);
        MixResult result = MixResult::Completed;
        try {
            host.mixStarted(lineCount);
            const int alone[] = {position};
            result = mixSong(song, alone, settings, *destination, host);
            if (result == MixResult::Interrupted) {
                host.mixInterrupted();
            } else if (destination->FrameCount < frames) {
                // Silence up to the full render's end: the last frame written extends it.
                for (int c = 0; c < destination->WaveFormat.channels; ++c)
                    destination->SetSample(c, static_cast<int>(frames - 1), 0);
            }
            destination->SaveToFile(stem, fs::SaveTarget::Document);
        } catch (...) {
            destination.reset();
            fs::removeFile(workFile);
            throw;
        }
        if (result == MixResult::Interrupted)
            return;
    }
}

// Mixer, steps 1 to 8, under the lock its caller holds.
void mixSteps(const RenderJob& job, RenderHost& host) {
    // Mixer, step 1.
    const std::optional<std::filesystem::path> chosen = host.chooseOutput();
    if (!chosen)
        return;
    if (host.rendersStems()) {
        mixStems(job, host, *chosen);
        return;
    }
    // The song is read once, before anything is mixed; nothing of the compiled song is kept, so
    // Stop and Clear List may empty it while the mixer lets window messages through.
    const SongPlacements song(job.compiled);
    const MixSettings settings = mixSettings(job);
    // A render the WAV format or the disks cannot hold is refused before anything is written:
    // the song is measured first.
    const std::filesystem::path workFile = renderWorkFile(job.programDirectory);
    checkRenderFits(renderFrames(song, job.instruments, settings), workFile, *chosen);
    // Mixer, steps 2 to 4. The source is the mixer's own (Renderer.h).
    std::unique_ptr<TWave> destination = openRenderDestination(job.programDirectory);
    try {
        // Mixer, step 5.
        host.mixStarted(static_cast<int>(job.compiled.size()));
        // Mixer, step 6, from the song as read above. The instrument table is copied.
        const std::vector<int> instruments = job.instruments;
        if (mixSong(song, instruments, settings, *destination, host) == MixResult::Interrupted)
            host.mixInterrupted();
        // Mixer, step 7. Written beside the chosen file and renamed over it: an old file stays
        // whole until the new one is complete.
        destination->SaveToFile(*chosen, host.outputTarget());
    } catch (...) {
        // A failed render leaves no work file behind to fill the disk.
        destination.reset();
        fs::removeFile(workFile);
        throw;
    }
    // Mixer, step 8: the work file stays on disk.
}

}  // namespace

void RenderHost::compileSong(const RenderJob& job) {
    GridTable grid;
    playback::compileSong({job.programDirectory, job.playList, job.selected}, grid, job.compiled);
}

std::string stemFileName(int position) {
    std::string name = instrumentEntry(position);
    if (const std::size_t bracket = name.find('['); bracket != std::string::npos)
        name.erase(bracket);
    std::erase(name, ' ');
    char number[8];
    std::snprintf(number, sizeof number, "%02d-", position);
    return number + name + ".wav";
}

MixSettings mixSettings(const RenderJob& job) {
    MixSettings s;
    s.tempDirectory = job.programDirectory / kTempDirName;
    for (int i = 1; i <= kKitInstruments && i < job.kit.Count(); ++i)
        s.kitPans[static_cast<std::size_t>(i)] = job.kit.EntryAt(i).Pan;
    if (job.sampleSlots != nullptr)
        for (int k = 1; k <= kSampleSlots; ++k)
            s.sampleSlots[static_cast<std::size_t>(k)] = {
                job.sampleSlots->frequency(k), job.sampleSlots->pan(k), job.sampleSlots->volume(k)};
    return s;
}

namespace {

// Render command, steps 2 to 8.
void renderSteps(const RenderJob& job, RenderHost& host) {
    // Render command, step 2.
    if (job.playList.empty())
        return;
    const std::filesystem::path temp = job.programDirectory / kTempDirName;
    const fs::FileLock lock = lockWorkFiles(job.programDirectory);
    // Render command, step 3.
    exportKit(job.kit, temp);
    // Render command, step 4.
    removeSampleFiles(temp);
    // Render command, step 5.
    for (int k = 1; k <= kSampleSlots; ++k)
        exportSample(slotFileName(job, k), k, job.programDirectory, temp);
    // Render command, step 6. Every pattern renders at its own tempo: Global only sets the
    // tempo bar, as Play Song would.
    host.compileSong(job);
    // Muted channels render as empty cells; with nothing silenced the song stays as compiled.
    playback::silenceChannels(job.compiled, job.mutes);
    // Render command, step 7.
    job.instruments = usedInstruments(job.compiled);
    // Render command, step 8.
    mixSteps(job, host);
}

// Every way a render ends, finished, stopped, cancelled or failed, ends as mixer step 9 does.
// The Render window has no close box and the play buttons are the only interlock, so an error
// must not leave them stuck; the compiled song is emptied too, so that no later command plays
// or renders what a failed render left in it.
template <class Steps>
void endingAsStepNine(const RenderJob& job, RenderHost& host, Steps steps) {
    try {
        steps();
    } catch (...) {
        host.renderEnded();
        job.compiled.clear();
        throw;
    }
    // Mixer, step 9.
    host.renderEnded();
    job.compiled.clear();
}

}  // namespace

void renderSong(const RenderJob& job, RenderHost& host) {
    // Render command, step 1.
    host.renderStarted();
    endingAsStepNine(job, host, [&] { renderSteps(job, host); });
}

void mixRender(const RenderJob& job, RenderHost& host) {
    endingAsStepNine(job, host, [&] {
        const fs::FileLock lock = lockWorkFiles(job.programDirectory);
        mixSteps(job, host);
    });
}

}  // namespace valdorin::render
