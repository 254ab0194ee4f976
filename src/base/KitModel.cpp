/*
 * Holds kit waves and the named list they sit in. A wave keeps a format block and sample bytes;
 * its format accessors parse the block afresh on each call, and each assignment stamps it with a
 * process-wide generation number. The collection owns its entries through unique_ptr. A name clock
 * stamps an entry whenever it is added or renamed, so that a name lookup can prefer the most
 * recently named of the entries whose names match case-blindly.
 */
#include "base/KitModel.h"

#include <atomic>
#include <utility>

#include "base/Errors.h"
#include "base/RiffWave.h"
#include "base/Text.h"

namespace valdorin::kits {

namespace {

// The counter is shared by every TKitWave, so no two assignments in the process get the same
// generation, across all waves and threads.
std::atomic<std::uint64_t> waveGenerations{0};

}  // namespace

// Each assignment takes a fresh generation number, and clearing through ClearWave counts as one.
void TKitWave::assign(std::vector<std::uint8_t> format, std::vector<std::uint8_t> data) {
    format_ = std::move(format);
    data_ = std::move(data);
    generation_ = ++waveGenerations;
}

// Each accessor parses the format block anew; a block too short to hold a field yields 0 for that
// field.
int TKitWave::formatTag() const {
    return riff::readFormatFields(format_).formatTag;
}
int TKitWave::channels() const {
    return riff::readFormatFields(format_).channels;
}
int TKitWave::sampleRate() const {
    return static_cast<int>(riff::readFormatFields(format_).sampleRate);
}
std::uint32_t TKitWave::avgBytesPerSecond() const {
    return riff::readFormatFields(format_).avgBytesPerSec;
}
int TKitWave::blockAlign() const {
    return riff::readFormatFields(format_).blockAlign;
}
int TKitWave::bitsPerSample() const {
    return riff::readFormatFields(format_).bitsPerSample;
}
int TKitWave::sampleFormat() const {
    return riff::sampleFormat(format_);
}

void ClearWave(TKitWave& wave) {
    wave.assign({}, {});
}

// The entries are held by unique_ptr, so a reference returned here stays valid when later
// additions grow the vector, until ClearEntries destroys them all.
TWaveCollectionItem& TWaveCollection::AddEntry() {
    entries_.push_back(std::make_unique<TWaveCollectionItem>());
    entries_.back()->namedAt_ = ++nameClock_;
    return *entries_.back();
}

void TWaveCollection::ClearEntries() {
    entries_.clear();
}

TWaveCollectionItem& TWaveCollection::EntryAt(int index) {
    return const_cast<TWaveCollectionItem&>(std::as_const(*this).EntryAt(index));
}

const TWaveCollectionItem& TWaveCollection::EntryAt(int index) const {
    if (index < 0 || index >= Count())
        throw Error("List index out of bounds (" + std::to_string(index) + ")");
    return *entries_[static_cast<std::size_t>(index)];
}

// The search is case-blind and prefers the entry named most recently. With two entries named
// "Kick" and "KICK", the one added or renamed later wins, whatever its position in the list.
TWaveCollectionItem* TWaveCollection::TryFindEntry(std::string_view name) {
    TWaveCollectionItem* found = nullptr;
    for (const auto& entry : entries_)
        if ((!found || entry->namedAt_ > found->namedAt_) && sameText(entry->name_, name))
            found = entry.get();
    return found;
}

TWaveCollectionItem& TWaveCollection::FindEntry(std::string_view name) {
    if (TWaveCollectionItem* entry = TryFindEntry(name))
        return *entry;
    throw Error("Wave '" + std::string(name) + "' not found");
}

// An exact repeat of the current name keeps the old stamp, so setting the same name again does not
// move the entry ahead in lookups. A change of letter case alone counts as a rename.
void TWaveCollection::SetEntryName(TWaveCollectionItem& entry, std::string name) {
    if (entry.name_ == name)
        return;
    entry.name_ = std::move(name);
    entry.namedAt_ = ++nameClock_;
}

}  // namespace valdorin::kits
