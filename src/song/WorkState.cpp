/*
 * Converts a WorkState to and from the main window's grid, the sample bank and the line-based
 * recovery text. recoveryText writes one value per line under a header chosen by the mute and solo
 * toggles. readRecoveryText reads the values back in the same order through Lines. Any missing
 * line, out-of-range number or bad escape throws the damaged-copy Error, so a partly read state is
 * never returned. sameSide and copySide compare or copy only one WorkSide. takeGrid drops trailing
 * empty rows, and readRecoveryText refuses a copy that keeps one, so text written and read back
 * agree.
 */
#include "song/WorkState.h"

#include <algorithm>
#include <limits>
#include <system_error>

#include "base/Errors.h"
#include "base/Text.h"
#include "core/InstrumentList.h"
#include "core/Tempo.h"
#include "kits/SlotRules.h"

namespace valdorin::song {

namespace {

constexpr std::string_view kHeader = "Valdorin recovery 2";
// Copies of work with some mute or solo toggle on.
constexpr std::string_view kHeaderWithMutes = "Valdorin recovery 3";
// Copies written before the slots were kept.
constexpr std::string_view kHeaderWithoutSlots = "Valdorin recovery 1";
constexpr std::string_view kEnd = "end";
constexpr int kColumns = GridTable::kColumns;
// One line for the file name, then one each for frequency, pan, volume, base pitch and semitone
// offset.
constexpr int kSlotLines = 6;
constexpr int kIntMin = std::numeric_limits<int>::min();
constexpr int kIntMax = std::numeric_limits<int>::max();
// Far beyond the steps anyone takes (ten thousand semitones), and far enough below the
// range of int that the importer's next steps never overflow it.
constexpr int kMaxSemitoneOffset = 1000000000;

// Every parse failure ends here; [[noreturn]] lets callers such as raw() and number() go on
// without a return after the check.
[[noreturn]] void damaged() {
    throw Error("The recovery copy is damaged");
}

// A backslash is doubled and CR and LF become the two characters backslash-r and backslash-n. The
// written text then holds no line break, so splitLines gives back exactly one line per value.
std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Reverses escaped. Any escape escaped never writes is treated as damage: a lone backslash at the
// end, or a backslash before a character other than backslash, r or n.
std::string unescaped(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\') {
            out += line[i];
            continue;
        }
        // Steps past the backslash to its escape character; a line ending on the backslash has
        // lost that character.
        if (++i == line.size())
            damaged();
        switch (line[i]) {
            case '\\':
                out += '\\';
                break;
            case 'r':
                out += '\r';
                break;
            case 'n':
                out += '\n';
                break;
            default:
                damaged();
        }
    }
    return out;
}

// Walks the lines of a copy; every read checks that the line is there.
class Lines {
  public:
    explicit Lines(std::vector<std::string> lines) : lines_(std::move(lines)) {}
    // Cannot wrap, because raw() only advances next_ while a line is left.
    std::size_t left() const { return lines_.size() - next_; }
    const std::string& raw() {
        if (next_ >= lines_.size())
            damaged();
        return lines_[next_++];
    }
    std::string text() { return unescaped(raw()); }
    // Refuses a line that tryStrToInt does not accept, and a value outside the inclusive range
    // low..high.
    int number(int low, int high) {
        const auto value = tryStrToInt(raw());
        if (!value || *value < low || *value > high)
            damaged();
        return *value;
    }
    // A count of items of `width` lines each that the remaining lines can hold.
    int count(std::size_t width) {
        const int n = number(0, std::numeric_limits<int>::max());
        // Integer division keeps this from overflowing. With 10 lines left and width 7, a count of
        // 2 is refused because 10 / 7 = 1. This keeps a forged huge count from reaching the
        // reserve() calls that follow.
        if (static_cast<std::size_t>(n) > left() / width)
            damaged();
        return n;
    }

  private:
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
};

}  // namespace

// Indexes row-major, kColumns cells per row; column 2 of row 3 is cells[3 * kColumns + 2]. Any
// position outside the kept rows, including the trailing empty rows takeGrid dropped, reads as the
// shared empty string.
const std::string& WorkState::cell(int column, int row) const {
    static const std::string kEmpty;
    if (column < 0 || column >= kColumns || row < 0 || row >= keptRows())
        return kEmpty;
    return cells[static_cast<std::size_t>(row * kColumns + column)];
}

bool sameSide(WorkSide side, const WorkState& a, const WorkState& b) {
    // The pattern side covers the cells, row count, tempo and loop count. The song side covers the
    // title and the play list's names.
    if (side == WorkSide::Pattern)
        return a.cells == b.cells && a.rowCount == b.rowCount && a.tempo == b.tempo &&
               a.loopCount == b.loopCount;
    if (a.songTitle != b.songTitle || a.playList.size() != b.playList.size())
        return false;
    // Only names are compared, so toggling an entry's mark never makes the song side differ.
    for (std::size_t i = 0; i < a.playList.size(); ++i)
        if (a.playList[i].name != b.playList[i].name)
            return false;
    return true;
}

void copySide(WorkSide side, const WorkState& from, WorkState& to) {
    if (side == WorkSide::Pattern) {
        to.cells = from.cells;
        to.rowCount = from.rowCount;
        to.tempo = from.tempo;
        to.loopCount = from.loopCount;
    } else {
        to.playList = from.playList;
        to.songTitle = from.songTitle;
    }
}

void takeGrid(const GridTable& grid, WorkState& state) {
    int rows = grid.storedRows();
    auto emptyRow = [&](int r) {
        for (int c = 0; c < kColumns; ++c)
            if (!grid.cell(c, r).empty())
                return false;
        return true;
    };
    // Drops wholly empty rows from the end only. With 20 stored rows of which 12 to 19 are empty,
    // 12 rows (12 x kColumns cells) are kept; an empty row between filled ones stays.
    while (rows > 0 && emptyRow(rows - 1))
        --rows;
    state.cells.clear();
    state.cells.reserve(static_cast<std::size_t>(rows) * kColumns);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < kColumns; ++c)
            state.cells.push_back(grid.cell(c, r));
    // The row count is kept apart from the stored rows, so hidden rows past it keep their texts.
    state.rowCount = grid.rowCount();
}

void putGrid(const WorkState& state, GridTable& grid) {
    // Walks the larger of the two row counts. Grid rows beyond what the state kept get the empty
    // string from cell(), which clears text the grid held.
    const int rows = std::max(grid.storedRows(), state.keptRows());
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < kColumns; ++c)
            grid.setCell(c, r, state.cell(c, r));
    grid.setRowCount(state.rowCount);
}

std::vector<kits::SlotState> takeSlots(const kits::SampleSlots& bank) {
    std::vector<kits::SlotState> taken(kSampleSlots);
    // Slots are numbered from 1 and stored at index s - 1.
    for (int s = 1; s <= kSampleSlots; ++s) {
        kits::SlotState& slot = taken[static_cast<std::size_t>(s - 1)];
        slot.fileName = bank.fileName(s);
        slot.frequency = bank.frequency(s);
        slot.pan = bank.pan(s);
        slot.volume = bank.volume(s);
        slot.basePitch = bank.basePitch(s);
        slot.semitoneOffset = bank.semitoneOffset(s);
    }
    return taken;
}

std::vector<std::string> putSlots(const std::vector<kits::SlotState>& kept, kits::SampleSlots& bank,
                                  kits::SlotView* view) {
    std::vector<std::string> failed;
    bool sample = false;
    // Never walks past the bank's slots. An empty vector, as in undo values and header-1 copies,
    // puts nothing back.
    const int count = std::min(static_cast<int>(kept.size()), kSampleSlots);
    for (int s = 1; s <= count; ++s) {
        const kits::SlotState& slot = kept[static_cast<std::size_t>(s - 1)];
        if (slot.fileName.empty())
            continue;
        try {
            // setFileName runs only when the name differs, so a slot already holding that file
            // keeps what it has.
            if (slot.fileName != bank.fileName(s))
                bank.setFileName(s, slot.fileName);
            bank.setFrequency(s, slot.frequency);
            bank.setPan(s, slot.pan);
            bank.setVolume(s, slot.volume);
            bank.setBasePitch(s, slot.basePitch);
            bank.setSemitoneOffset(s, slot.semitoneOffset);
        } catch (const std::exception& e) {
            // The failure is recorded and the slot gets no caption; the remaining slots are still
            // put back.
            failed.push_back("Sample" + std::to_string(s) + ": " + e.what());
            continue;
        }
        if (view && !kits::isEmptySlot(slot.fileName)) {
            view->setPickerCaption(s, shortName(slot.fileName));
            sample = true;
        }
    }
    // Importer controls are enabled once, and only when at least one slot got a picker caption.
    if (view && sample)
        view->enableImporterControls();
    return failed;
}

std::string recoveryText(const WorkState& state) {
    std::vector<std::string> lines;
    lines.reserve(state.cells.size() + state.playList.size() +
                  kSlotLines * state.sampleSlots.size() + 13);
    const playback::ChannelMutes off;
    // Only when some toggle differs from the default ChannelMutes does the copy get header 3 and
    // the two flag lines. Otherwise the text is identical to a header-2 copy.
    const bool mutes = state.mutes != off;
    lines.emplace_back(mutes ? kHeaderWithMutes : kHeader);
    lines.push_back(std::to_string(state.rowCount));
    // The kept row count, which Lines::count checks on reading against the lines left.
    lines.push_back(std::to_string(state.keptRows()));
    for (const auto& text : state.cells)
        lines.push_back(escaped(text));
    lines.push_back(escaped(state.patternName));
    lines.push_back(std::to_string(state.tempo));
    lines.push_back(std::to_string(state.savedGlobalTempo));
    lines.push_back(std::to_string(state.loopCount));
    lines.push_back(escaped(state.songTitle));
    lines.push_back(escaped(state.caption));
    lines.push_back(std::to_string(state.playList.size()));
    for (const auto& entry : state.playList)
        lines.push_back((entry.marked ? "+" : "-") + escaped(entry.name));
    lines.push_back(std::to_string(state.sampleSlots.size()));
    for (const kits::SlotState& slot : state.sampleSlots) {
        lines.push_back(escaped(slot.fileName));
        for (const int value :
             {slot.frequency, slot.pan, slot.volume, slot.basePitch, slot.semitoneOffset})
            lines.push_back(std::to_string(value));
    }
    if (mutes) {
        lines.push_back(playback::flagsText(state.mutes.mute));
        lines.push_back(playback::flagsText(state.mutes.solo));
    }
    lines.emplace_back(kEnd);
    return fs::joinLines(lines);
}

WorkState readRecoveryText(std::string_view text) {
    // Every line the program writes ends with CR LF; a copy cut short is damaged.
    if (text.size() < 2 || text.substr(text.size() - 2) != "\r\n")
        damaged();
    Lines in(fs::splitLines(text));
    const std::string& header = in.raw();
    // Each of the three headers is accepted; they differ only in the slot lines and the mute
    // lines.
    if (header != kHeader && header != kHeaderWithoutSlots && header != kHeaderWithMutes)
        damaged();
    WorkState state;
    state.rowCount = in.number(1, std::numeric_limits<int>::max());
    const int rows = in.count(kColumns);
    state.cells.reserve(static_cast<std::size_t>(rows) * kColumns);
    for (int i = 0; i < rows * kColumns; ++i)
        state.cells.push_back(in.text());
    state.patternName = in.text();
    state.tempo = in.number(kMinTempo, kMaxTempo);
    state.savedGlobalTempo = in.number(kMinTempo, kMaxTempo);
    state.loopCount = in.number(1, std::numeric_limits<int>::max());
    state.songTitle = in.text();
    state.caption = in.text();
    // Each play list entry takes one line.
    const int entries = in.count(1);
    state.playList.reserve(static_cast<std::size_t>(entries));
    for (int i = 0; i < entries; ++i) {
        const std::string& line = in.raw();
        // The empty-line check comes before line[0] is read.
        if (line.empty() || (line[0] != '+' && line[0] != '-'))
            damaged();
        state.playList.push_back({unescaped(std::string_view(line).substr(1)), line[0] == '+'});
    }
    // A header-1 copy has no slot count, so sampleSlots stays empty.
    if (header != kHeaderWithoutSlots) {
        const int kept = in.count(kSlotLines);
        // The writer keeps either no slots or all of them.
        if (kept != 0 && kept != kSampleSlots)
            damaged();
        state.sampleSlots.resize(static_cast<std::size_t>(kept));
        for (kits::SlotState& slot : state.sampleSlots) {
            slot.fileName = in.text();
            slot.frequency = in.number(kIntMin, kIntMax);
            // The stream keeps pan and volume within its own ranges when they are put back.
            slot.pan = in.number(kIntMin, kIntMax);
            slot.volume = in.number(kIntMin, kIntMax);
            slot.basePitch = in.number(kIntMin, kIntMax);
            // The tighter bound leaves room below the int limits for the importer's later steps.
            slot.semitoneOffset = in.number(-kMaxSemitoneOffset, kMaxSemitoneOffset);
        }
    }
    // Header 3 is written only with some toggle on, so a header-3 copy whose flags are all off is
    // refused.
    if (header == kHeaderWithMutes) {
        if (!playback::readFlagsText(in.raw(), state.mutes.mute) ||
            !playback::readFlagsText(in.raw(), state.mutes.solo) ||
            state.mutes == playback::ChannelMutes{})
            damaged();
    }
    // "end" must be the very last line; anything after it counts as damage.
    if (in.raw() != kEnd || in.left() != 0)
        damaged();
    // Trailing empty rows are never written: a copy holding them was not written by us, and
    // reading it back would not give the same text.
    if (rows > 0) {
        // Only the last kept row needs checking: takeGrid stops at the first non-empty row from
        // the end.
        bool lastEmpty = true;
        for (int c = 0; c < kColumns; ++c)
            lastEmpty = lastEmpty && state.cell(c, rows - 1).empty();
        if (lastEmpty)
            damaged();
    }
    return state;
}

WorkState readRecoveryFile(const fs::Path& path) {
    // A missing copy raises the cannot-open error, not the damaged one, naming the path and the
    // reason.
    if (!fs::fileExists(path))
        throwCannotOpen(fs::textFromPath(path), fs::unreadableReason(path));
    std::error_code ec;
    // A failed size query counts as damage, and an oversized copy is refused before readFile loads
    // anything.
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxRecoveryBytes)
        damaged();
    const auto bytes = fs::readFile(path);
    return readRecoveryText(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace valdorin::song
