/*
 * Each pass scans every row's cells for lookups that name its instrument and mixes that
 * instrument's wave into destination at the row's start time. An interruption seen before a
 * placement or after a pass returns Interrupted, and destination keeps the placements already
 * mixed.
 */
#pragma once
// The render as it was first written, kept to check the mixer against: every placement of
// every pass added on its own through TWave::MixIn, with the observer asked before each one.
// Valid songs only (no bad volume digits).

#include <string>
#include <vector>

#include "core/InstrumentList.h"
#include "core/ProgramFiles.h"
#include "render/Renderer.h"
#include "render/SongTiming.h"
#include "render/wavaudio.h"

namespace valdorin::render::test {

inline MixResult mixSongByMixIn(const std::vector<std::string>& compiled,
                                const MixSettings& settings, TWave& destination,
                                MixObserver& observer) {
    const std::vector<SongRow> rows = songRows(compiled);
    for (int i : usedInstruments(compiled)) {
        const bool kit = isKitInstrument(i);
        observer.passStarted(i, 0);
        TWave source;
        bool loaded = false;
        for (const SongRow& row : rows)
            for (int c = 0; c < row.cellCount; ++c) {
                const Lookup cell = lookupCell(compiled[row.cells[static_cast<std::size_t>(c)]]);
                if (cell.position != i)
                    continue;
                if (observer.interrupted())
                    return MixResult::Interrupted;
                // The wave is loaded from the temp directory only at the first matching cell, so a
                // pass that finds no matching cell reads no file.
                if (!loaded) {
                    source.LoadFromFile(kit ? kitEntryFile(settings.tempDirectory, i)
                                            : sampleFile(settings.tempDirectory, slotOf(i)));
                    loaded = true;
                }
                observer.adding(instrumentLabel(i));
                // Kit placements play at the wave's own sample rate, with the kit pan and a volume
                // taken from the cell's digit. Sample slots take their rate, pan and volume from
                // the slot settings and ignore the cell's digit.
                if (kit) {
                    destination.MixIn(&source, source.WaveFormat.sampleRate, row.start,
                                      mixPan(settings.kitPans[static_cast<std::size_t>(i)]),
                                      kitVolumeFactor(cell.volumeStep));
                } else {
                    const SlotSettings& slot =
                        settings.sampleSlots[static_cast<std::size_t>(slotOf(i))];
                    destination.MixIn(&source, slot.frequency, row.start, mixPan(slot.pan),
                                      slotVolumeFactor(slot.volume));
                }
            }
        if (observer.interrupted())
            return MixResult::Interrupted;
    }
    return MixResult::Completed;
}

}  // namespace valdorin::render::test
