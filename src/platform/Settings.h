#pragma once
// The user's own choices that belong to no program directory (the MIDI input to listen to),
// kept in "$XDG_CONFIG_HOME/valdorin/settings.ini" (~/.config when XDG_CONFIG_HOME is unset).
//
// The file is INI text as other desktop programs write it ("[midi]", then "input=All"): one
// section per area, "key=value" lines, values taken as they stand. Lines it does not know are
// kept when it is written again; it is saved like every other file of the program, beside the
// old one first and renamed over it.

#include <optional>
#include <string>

#include "platform/FileSystem.h"

namespace valdorin::platform {

// The settings file of this user.
fs::Path settingsFile();

// The value of "section/key", or nullopt where the file or the key is missing. A file that
// cannot be read counts as missing: a choice the user made once is not worth an error box.
std::optional<std::string> userSetting(const std::string& key);
// Sets "section/key" and saves the file, making its folder when missing. Raises the file
// layer's errors.
void setUserSetting(const std::string& key, const std::string& value);

}  // namespace valdorin::platform
