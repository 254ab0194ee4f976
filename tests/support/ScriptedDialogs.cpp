/*
 * Each dialog call first appends a Shown record of its kind, caption, text and file request to
 * shown, then answers. Questions take answers from the front of answers and file dialogs from the
 * front of files, so a test queues answers in the order the program asks.
 */
#include "support/ScriptedDialogs.h"

namespace valdorin::testing {

namespace {

// The next scripted answer of a question; none left answers No (or Cancel).
bool nextAnswer(std::deque<bool>& answers) {
    // An empty queue is no error: an unscripted question answers false, so a test that scripts
    // nothing sees every question declined.
    if (answers.empty())
        return false;
    const bool a = answers.front();
    answers.pop_front();
    return a;
}

// The next scripted answer of a file dialog; none left answers Cancel.
std::optional<std::string> nextFile(std::deque<std::optional<std::string>>& files) {
    // A queued nullopt also answers Cancel, so a test can put a cancel between chosen files.
    if (files.empty())
        return std::nullopt;
    auto f = files.front();
    files.pop_front();
    return f;
}

}  // namespace

void ScriptedDialogs::error(const std::string& message) {
    shown.push_back({"error", "", message, {}});
}
void ScriptedDialogs::notice(const std::string& caption, const std::string& text) {
    shown.push_back({"notice", caption, text, {}});
}
bool ScriptedDialogs::askYesNo(const std::string& caption, const std::string& text) {
    shown.push_back({"yesno", caption, text, {}});
    return nextAnswer(answers);
}
bool ScriptedDialogs::askOkCancel(const std::string& caption, const std::string& text) {
    shown.push_back({"okcancel", caption, text, {}});
    return nextAnswer(answers);
}
std::optional<std::string> ScriptedDialogs::openFile(const platform::FileDialogSpec& request) {
    shown.push_back({"open", request.title, "", request});
    return nextFile(files);
}
std::optional<std::string> ScriptedDialogs::saveFile(const platform::FileDialogSpec& request) {
    shown.push_back({"save", request.title, "", request});
    return nextFile(files);
}
bool ScriptedDialogs::openDocument(const std::string& path) {
    shown.push_back({"document", "", path, {}});
    return documentOpens;
}
// Filters shown by kind, so notices, questions and file dialogs are left out.
std::vector<std::string> ScriptedDialogs::errors() const {
    std::vector<std::string> out;
    for (const auto& s : shown)
        if (s.kind == "error")
            out.push_back(s.text);
    return out;
}

}  // namespace valdorin::testing
