/*
 * Reads a Hydrogen "drumkit.xml" with tinyxml2 into a HydrogenKit of instruments and layers, then
 * matches its instruments to the kit maker's slots. Every failed check goes through refuse, so
 * each message carries the import error, the file name and a reason. readDrumkitXml walks
 * <instrumentList> and hands each <instrument> to Reader, which holds the file name for the
 * messages. chooseHydrogenInstruments fills slots by General MIDI note when notesAreReal says the
 * notes mean something, then by the name rules of slotRules through nameFits. A shared used list
 * keeps one Hydrogen instrument in one slot, and fullVelocityLayer picks the layer each choice
 * plays.
 */
#include "kits/HydrogenKit.h"

#include <tinyxml2.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "base/Errors.h"
#include "base/Text.h"

namespace valdorin::kits {

namespace {

using tinyxml2::XMLElement;

constexpr const char* kImportError = "Cannot import the Hydrogen kit";

// Never returns. The reason is converted from UTF-8 before it goes into the error.
[[noreturn]] void refuse(std::string_view fileName, const std::string& reason) {
    throwFileError(kImportError, fileName, fromUtf8(reason));
}

// An element's name without a namespace prefix.
std::string_view localName(const XMLElement& e) {
    // Only the first colon splits, so "h:instrument" gives "instrument" and a name without a colon
    // comes back whole.
    const std::string_view name = e.Name();
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Looks only at direct children, never deeper. The first match wins, and nullptr means absent,
// which callers treat as "use the default".
const XMLElement* child(const XMLElement& parent, std::string_view name) {
    for (const XMLElement* c = parent.FirstChildElement(); c != nullptr;
         c = c->NextSiblingElement())
        if (localName(*c) == name)
            return c;
    return nullptr;
}

std::string trimmed(std::string_view s) {
    // Only these four characters count as blank; any other whitespace stays in the text.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

std::string textOf(const XMLElement* e) {
    // A missing element and an element without text both give an empty string, so an absent <name>
    // leaves the name empty.
    if (e == nullptr || e->GetText() == nullptr)
        return {};
    return trimmed(e->GetText());
}

// The kit's reading context, for the messages.
struct Reader {
    std::string_view fileName;

    // A number field: absent gives fallback; one that is no finite number is refused.
    double number(const XMLElement& parent, std::string_view name, double fallback) const {
        const XMLElement* e = child(parent, name);
        if (e == nullptr)
            return fallback;
        const std::string text = textOf(e);
        double value = 0.0;
        const char* end = text.data() + text.size();
        // The whole trimmed text must parse: ptr != end refuses trailing text such as "1.5x", and
        // isfinite refuses "inf" and "nan". The message quotes at most 40 characters of the text.
        const auto [ptr, ec] = std::from_chars(text.data(), end, value);
        if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value))
            refuse(fileName, "line " + std::to_string(e->GetLineNum()) + ": <" + std::string(name) +
                                 "> holds '" + text.substr(0, 40) + "', which is no number");
        return value;
    }

    HydrogenLayer layer(const XMLElement& e) const {
        HydrogenLayer l;
        l.file = textOf(child(e, "filename"));
        // min and max are taken as written, neither clamped nor ordered. Gain is clamped, so 250
        // becomes 100 and -1 becomes 0.
        l.min = number(e, "min", 0.0);
        l.max = number(e, "max", 1.0);
        l.gain = std::clamp(number(e, "gain", 1.0), 0.0, 100.0);
        return l;
    }

    void addLayer(HydrogenInstrument& instrument, HydrogenLayer layer, int line) const {
        // The check comes before the push, so an instrument holds at most kMaxHydrogenLayers
        // layers and the next one is refused.
        if (instrument.layers.size() == kMaxHydrogenLayers)
            refuse(fileName, "line " + std::to_string(line) + ": more than " +
                                 std::to_string(kMaxHydrogenLayers) + " layers in one instrument");
        if (layer.file.empty())
            refuse(fileName, "line " + std::to_string(line) + ": a layer without a file name");
        instrument.layers.push_back(std::move(layer));
    }

    HydrogenInstrument instrument(const XMLElement& e) const {
        HydrogenInstrument in;
        in.name = textOf(child(e, "name"));
        in.gain = std::clamp(number(e, "gain", 1.0), 0.0, 100.0);
        // A <pan> element wins. Otherwise the older pair gives pan_R - pan_L: pan_L 1 and pan_R
        // 0.5 give -0.5, and with both absent it is 1 - 1 = 0.
        if (child(e, "pan") != nullptr)
            in.pan = number(e, "pan", 0.0);
        else
            in.pan = number(e, "pan_R", 1.0) - number(e, "pan_L", 1.0);
        in.pan = std::clamp(in.pan, -1.0, 1.0);
        // A note outside MIDI's range, as some kits write for "none", names no sound.
        const double note = number(e, "midiOutNote", -1.0);
        // The note must be a whole number from 0 to 127. 36.0 becomes 36, while 36.5, -1 or 128
        // leave midiNote empty.
        if (note >= 0 && note <= 127 && note == std::floor(note))
            in.midiNote = static_cast<int>(note);
        // Layers: in instrument components (newer kits), straight in the instrument, or the
        // instrument's one file name (the oldest kits).
        for (const XMLElement* c = e.FirstChildElement(); c != nullptr;
             c = c->NextSiblingElement()) {
            if (localName(*c) == "instrumentComponent") {
                // The component's gain multiplies each of its layers' gains, so 0.5 on a layer of
                // 0.8 gives 0.4. Components and direct layers are gathered in one pass, in file
                // order.
                const double componentGain = std::clamp(number(*c, "gain", 1.0), 0.0, 100.0);
                for (const XMLElement* l = c->FirstChildElement(); l != nullptr;
                     l = l->NextSiblingElement())
                    if (localName(*l) == "layer") {
                        HydrogenLayer layer = this->layer(*l);
                        layer.gain *= componentGain;
                        addLayer(in, std::move(layer), l->GetLineNum());
                    }
            } else if (localName(*c) == "layer") {
                addLayer(in, layer(*c), c->GetLineNum());
            }
        }
        // The instrument's own <filename> is used only when no layer was found. It becomes one
        // layer with the defaults min 0, max 1 and gain 1.
        if (in.layers.empty())
            if (const XMLElement* f = child(e, "filename"); f != nullptr && !textOf(f).empty())
                addLayer(in, HydrogenLayer{textOf(f)}, f->GetLineNum());
        return in;
    }
};

}  // namespace

HydrogenKit readDrumkitXml(std::string_view text, std::string_view fileName) {
    // Checked before parsing. The shift turns the byte limit into whole megabytes for the message.
    if (text.size() > kMaxDrumkitXmlBytes)
        refuse(fileName, "larger than " + std::to_string(kMaxDrumkitXmlBytes >> 20) +
                             " MB, more than any kit's description");
    tinyxml2::XMLDocument doc;
    // The length is passed explicitly, so the text need not end in a zero byte.
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        std::string reason = "not well formed";
        if (doc.ErrorLineNum() > 0)
            reason += " (line " + std::to_string(doc.ErrorLineNum()) + ")";
        refuse(fileName, reason);
    }
    const XMLElement* root = doc.RootElement();
    // A namespace prefix on the root is accepted, because only its local name is compared.
    if (root == nullptr || localName(*root) != "drumkit_info")
        refuse(fileName, "no Hydrogen drum kit (its root element is not <drumkit_info>)");
    const Reader reader{fileName};
    HydrogenKit kit;
    kit.name = textOf(child(*root, "name"));
    const XMLElement* list = child(*root, "instrumentList");
    if (list == nullptr)
        refuse(fileName, "no <instrumentList>");
    for (const XMLElement* e = list->FirstChildElement(); e != nullptr;
         e = e->NextSiblingElement()) {
        if (localName(*e) != "instrument")
            continue;
        // Tested before the push, so the kit stops at kMaxHydrogenInstruments; elements that are
        // not <instrument> do not count.
        if (kit.instruments.size() == kMaxHydrogenInstruments)
            refuse(fileName,
                   "more than " + std::to_string(kMaxHydrogenInstruments) + " instruments");
        kit.instruments.push_back(reader.instrument(*e));
    }
    return kit;
}

std::string normalKitPath(std::string_view file) {
    std::string out;
    std::size_t i = 0;
    // The loop runs while i <= size so the part after the last slash is kept. Only '/' separates,
    // and ".." and backslashes stay: "./a//b.wav" splits into ".", "a", "" and "b.wav", giving
    // "a/b.wav".
    while (i <= file.size()) {
        std::size_t j = file.find('/', i);
        if (j == std::string_view::npos)
            j = file.size();
        const std::string_view part = file.substr(i, j - i);
        if (!part.empty() && part != ".") {
            if (!out.empty())
                out += '/';
            out += part;
        }
        i = j + 1;
    }
    return out;
}

bool staysInKitFolder(std::string_view file) {
    // An empty name, or one starting with a separator, names no file inside the folder.
    if (file.empty() || file.front() == '/' || file.front() == '\\')
        return false;
    // A drive letter ("C:") names another place as well.
    if (file.size() >= 2 && file[1] == ':')
        return false;
    std::size_t i = 0;
    while (i <= file.size()) {
        // Both kinds of slash separate parts here, so "a\..\b" is refused. Only a part that is
        // exactly ".." refuses, so "..x" passes.
        std::size_t j = file.find_first_of("/\\", i);
        if (j == std::string_view::npos)
            j = file.size();
        if (file.substr(i, j - i) == "..")
            return false;
        i = j + 1;
    }
    return true;
}

std::optional<std::size_t> fullVelocityLayer(const HydrogenInstrument& instrument) {
    const auto& layers = instrument.layers;
    if (layers.empty())
        return std::nullopt;
    // Ranges are inclusive. For layers [0,0.5] and [0.5,0.9], none holds 1, so the second, which
    // reaches 0.9, is chosen. On equal max the earlier layer stays.
    for (std::size_t i = 0; i < layers.size(); ++i)
        if (layers[i].min <= 1.0 && 1.0 <= layers[i].max)
            return i;
    std::size_t best = 0;
    for (std::size_t i = 1; i < layers.size(); ++i)
        if (layers[i].max > layers[best].max)
            best = i;
    return best;
}

namespace {

// How a slot finds its instrument: General MIDI drum notes in order of preference, then name
// rules in order. A rule is words separated by blanks that the name (in lower case) must all
// hold; "a|b" holds either, "-w" must not be held.
struct SlotRule {
    std::vector<int> notes;
    std::vector<const char*> names;
};

const std::array<SlotRule, kMakerSlots>& slotRules() {
    // Built once. Index slot - 1 lines up with the captions in makerSlotCaption.
    static const std::array<SlotRule, kMakerSlots> rules = {{
        {{35, 36}, {"kick -short", "bass|bd -short", "kick"}},              // Kick
        {{36, 35}, {"kick"}},                                               // Short Kick
        {{38, 40}, {"snare -rim", "snare"}},                                // Snare
        {{42, 44}, {"hat|hh clos", "hat|hh -open -semi", "hat|hh -open"}},  // closed hi-hat
        {{46}, {"hat|hh open"}},                                            // open hi-hat
        {{50, 48, 47, 45}, {"tom hi", "tom 1", "tom -floor -low"}},         // Tom1
        {{43, 41, 45, 47}, {"tom floor|low", "tom 2", "tom"}},              // Tom2
        {{49, 57, 55, 52}, {"crash", "splash", "china", "cymbal -ride"}},   // Cymbol1
        {{51, 59, 53}, {"ride", "cymbal", "crash"}},                        // Cymbol2
        {{37}, {"rim", "stick"}},                                           // Rimshot
        {{70, 69}, {"shak", "maraca", "cabasa"}},                           // Shaker
        {{76, 77, 75}, {"block", "wood", "clave"}},                         // Block
        {{63, 62, 64}, {"conga|congo", "bongo"}},                           // Congo
        {{56}, {"cowbell"}},                                                // Cowbell
        {{39}, {"clap", "crack", "snap"}},                                  // Crack
        {{54}, {"tamb"}},                                                   // Tamb
    }};
    return rules;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool nameFits(const std::string& name, std::string_view rule) {
    std::size_t i = 0;
    // Matching is by substring, so "tom" also fits "bottom". For "hat|hh -open -semi" against "hh
    // closed": "hh" is held, and neither "open" nor "semi" is, so the name fits.
    while (i < rule.size()) {
        std::size_t j = rule.find(' ', i);
        if (j == std::string_view::npos)
            j = rule.size();
        std::string_view word = rule.substr(i, j - i);
        i = j + 1;
        const bool without = word.front() == '-';
        if (without)
            word.remove_prefix(1);
        bool held = false;
        // The <= lets the alternative after the last '|' be tried, and a word without '|' is tried
        // once whole.
        for (std::size_t a = 0; a <= word.size();) {
            std::size_t b = word.find('|', a);
            if (b == std::string_view::npos)
                b = word.size();
            if (name.find(word.substr(a, b - a)) != std::string::npos)
                held = true;
            a = b + 1;
        }
        // This fails a plain word that is not held and a "-" word that is.
        if (held == without)
            return false;
    }
    return true;
}

// Hydrogen numbers new instruments' MIDI notes 36, 37, ... in kit order: a kit whose notes are
// all that says nothing about its sounds.
bool notesAreReal(const HydrogenKit& kit) {
    // Instruments without a note are skipped, but their index still counts. Notes 36, 37, 38 give
    // false, a first note of 40 gives true, and a kit with no notes gives false.
    bool any = false;
    for (std::size_t i = 0; i < kit.instruments.size(); ++i) {
        const std::optional<int> note = kit.instruments[i].midiNote;
        if (!note)
            continue;
        any = true;
        if (*note != 36 + static_cast<int>(i))
            return true;
    }
    // A kit of one instrument with note 36 is taken at its word.
    return any && kit.instruments.size() == 1;
}

}  // namespace

std::array<std::optional<HydrogenChoice>, kMakerSlots> chooseHydrogenInstruments(
    const HydrogenKit& kit) {
    std::array<std::optional<HydrogenChoice>, kMakerSlots> chosen;
    std::vector<bool> used(kit.instruments.size(), false);
    // An instrument without layers starts as used, so take never reaches it and the dereference of
    // fullVelocityLayer always has a value.
    for (std::size_t i = 0; i < kit.instruments.size(); ++i)
        used[i] = kit.instruments[i].layers.empty();  // nothing to take
    const auto take = [&](std::size_t slot, std::size_t i) {
        used[i] = true;
        chosen[slot] = HydrogenChoice{i, *fullVelocityLayer(kit.instruments[i])};
    };
    // Slots are served in order, each trying its notes in preference order. So Kick takes note 35
    // or 36 before Short Kick can.
    if (notesAreReal(kit))
        for (std::size_t slot = 0; slot < kMakerSlots; ++slot)
            for (int note : slotRules()[slot].notes) {
                if (chosen[slot])
                    break;
                for (std::size_t i = 0; i < kit.instruments.size(); ++i)
                    if (!used[i] && kit.instruments[i].midiNote == note) {
                        take(slot, i);
                        break;
                    }
            }
    std::vector<std::string> names;
    for (const HydrogenInstrument& in : kit.instruments)
        names.push_back(lower(in.name));
    // Name rules only fill slots the note pass left empty, again in slot order, and they never
    // reuse an instrument already taken by a note.
    for (std::size_t slot = 0; slot < kMakerSlots; ++slot)
        for (const char* rule : slotRules()[slot].names) {
            if (chosen[slot])
                break;
            for (std::size_t i = 0; i < kit.instruments.size(); ++i)
                if (!used[i] && nameFits(names[i], rule)) {
                    take(slot, i);
                    break;
                }
        }
    return chosen;
}

const char* makerSlotCaption(int slot) {
    static constexpr std::array<const char*, kMakerSlots> captions = {
        "Kick",    "ShortKick", "Snare",  "Cls Hi-Hat", "Op Hi-Hat", "Tom1",    "Tom2",  "Cymbol1",
        "Cymbol2", "Rimshot",   "Shaker", "Block",      "Congo",     "Cowbell", "Crack", "Tamb"};
    // Slots count from 1, so 0 and any number past kMakerSlots throw.
    if (slot < 1 || slot > kMakerSlots)
        throw Error("List index out of bounds (" + std::to_string(slot) + ")");
    return captions[static_cast<std::size_t>(slot - 1)];
}

int panFromHydrogen(double pan) {
    // The pan is clamped, then scaled by 2000 and rounded with nearInt: -1 gives -2000 and 0.25
    // gives 500.
    return static_cast<int>(nearInt(std::clamp(pan, -1.0, 1.0) * 2000.0));
}

}  // namespace valdorin::kits
