#pragma once
// Choosing the device the sound goes to (Options > Audio Output...). UI thread only.
//
// The output opens on what VALDORIN_AUDIO asks for or, without it, on the choice remembered in
// the settings file (OutputChoice.h). A device that is not there or cannot be opened gives the
// default output, and one that stops while the program runs (a JACK server that goes away) is
// replaced by the default output; either leaves a notice for the status line (pollOutput).

#include <string>
#include <vector>

#include "platform/audio/OutputChoice.h"

namespace valdorin::audio {

// The output devices there are, by host API, in PortAudio's order. While PortAudio plays, the
// list is the one of the moment the output was opened.
std::vector<OutputDevice> outputDevices();

// The device the sound goes to: its key (kDefaultOutput for the system's default output,
// empty for the null output) and a line that describes it.
std::string currentOutputKey();
std::string currentOutputDescription();

// Opens the output again for what is asked for now (after the setting changed): at once when
// nothing is heard and no pattern plays, else as soon as that is so.
void reopenOutput();

// Called a few times a second: makes a waiting reopen, falls back from a device that stopped,
// and returns the notices for the status line since the last call, oldest first.
std::vector<std::string> pollOutput();

}  // namespace valdorin::audio
