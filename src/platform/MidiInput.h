#pragma once
// Notes from MIDI pads and keyboards, through the ALSA sequencer: the program is a sequencer
// client named "Valdorin" with one input port, "Valdorin", that other clients send to. It
// connects itself to one chosen source port or to every source there is (and to sources that
// appear later, while it listens to all). Any program can also connect to the port itself
// (aconnect, a patchbay).
//
// ALSA's own sequencer API (libasound, already below PortAudio) is used rather than a wrapper
// library: only note-ons and the port announcements are needed, and it adds no dependency.
//
// Note-ons arrive on the input's own thread; the receiver passes them on to wherever they are
// handled. Every other function is for one thread (the UI thread) at a time.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace valdorin::platform {

struct MidiNote {
    int channel = 0;   // 1..16
    int note = 0;      // 0..127
    int velocity = 0;  // 1..127: note-ons of velocity 0 are note-offs and do not arrive
};

// A port of another client that sends MIDI, as "aconnect -i" lists it.
struct MidiSource {
    std::string address;  // "client:port", e.g. "24:0"
    std::string name;     // "Client name: Port name"
};

class MidiInput {
  public:
    // Opens the sequencer and makes the client and its port. Empty, with the reason in
    // `reason`, where there is no sequencer (no /dev/snd/seq: no sound hardware, a container).
    static std::unique_ptr<MidiInput> open(std::function<void(const MidiNote&)> onNote,
                                           std::string* reason = nullptr);
    ~MidiInput();
    MidiInput(const MidiInput&) = delete;
    MidiInput& operator=(const MidiInput&) = delete;

    // This client's address, "client:port".
    std::string address() const;
    // The source ports other clients offer now, in client and port order.
    std::vector<MidiSource> sources() const;
    // Listens to one source ("client:port", or the "Client: Port" name it was listed with) or,
    // with nullopt, to all; earlier connections made by this function are dropped. False when
    // the source does not exist now.
    bool listenTo(const std::optional<std::string>& source);

  private:
    struct Impl;
    explicit MidiInput(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace valdorin::platform
