/*
 * Reads and writes single INI entries by scanning the settings file line by line, following
 * section headers as they pass. Each call reads the whole file afresh, and a write rebuilds the
 * line list and saves it whole.
 */
#include "platform/Settings.h"

#include <cstdlib>
#include <vector>

namespace valdorin::platform {

namespace {

// "section/key" split at its first slash; a key without one lives in "General", as Qt's
// settings put it.
std::pair<std::string, std::string> splitKey(const std::string& key) {
    // Only the first slash splits: "midi/in/x" gives section "midi" and key "in/x".
    const auto slash = key.find('/');
    if (slash == std::string::npos)
        return {"General", key};
    return {key.substr(0, slash), key.substr(slash + 1)};
}

std::string sectionOf(const std::string& line) {
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
        return line.substr(1, line.size() - 2);
    return {};
}

std::vector<std::string> currentLines() {
    try {
        // A read that raises yields no lines, so lookups find nothing and a write starts a new
        // file.
        return fs::readLines(settingsFile());
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

fs::Path settingsFile() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    fs::Path base;
    // A relative XDG_CONFIG_HOME is passed over for HOME, then /tmp.
    if (config != nullptr && *config == '/')
        base = config;
    else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        base = fs::Path(home) / ".config";
    else
        base = "/tmp";
    return base / "valdorin" / "settings.ini";
}

std::optional<std::string> userSetting(const std::string& key) {
    const auto [section, name] = splitKey(key);
    std::string current;
    for (const std::string& line : currentLines()) {
        if (const std::string s = sectionOf(line); !s.empty()) {
            current = s;
            continue;
        }
        // Matched by the prefix "name=", so "input=All" yields "All"; the first match in the
        // section wins.
        if (current == section && line.starts_with(name + "="))
            return line.substr(name.size() + 1);
    }
    return std::nullopt;
}

void setUserSetting(const std::string& key, const std::string& value) {
    const auto [section, name] = splitKey(key);
    std::vector<std::string> lines = currentLines();
    const std::string entry = name + "=" + value;
    std::string current;
    std::size_t sectionEnd = std::string::npos;  // where the section's last line ends
    bool done = false;
    for (std::size_t i = 0; i < lines.size() && !done; ++i) {
        if (const std::string s = sectionOf(lines[i]); !s.empty()) {
            current = s;
            if (current == section)
                sectionEnd = i + 1;
            continue;
        }
        if (current != section)
            continue;
        if (lines[i].starts_with(name + "=")) {
            lines[i] = entry;
            done = true;
        } else if (!lines[i].empty()) {
            sectionEnd = i + 1;
        }
    }
    if (!done) {
        // The section is absent: it is appended at the end, after a blank separator unless the
        // file already ends with one.
        if (sectionEnd == std::string::npos) {
            if (!lines.empty() && !lines.back().empty())
                lines.emplace_back();
            lines.push_back("[" + section + "]");
            lines.push_back(entry);
        } else {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), entry);
        }
    }
    const fs::Path file = settingsFile();
    std::error_code ec;
    // Its error is ignored and left to the write that follows.
    std::filesystem::create_directories(file.parent_path(), ec);
    // Unix line ends: the file is the user's, under their configuration folder.
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    fs::writeFileAtomic(file, text);
}

}  // namespace valdorin::platform
