#pragma once
// The dialogs service for tests: answers scripted by the test, and a record of everything the
// program showed. UI thread only.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/Dialogs.h"

namespace valdorin::testing {

class ScriptedDialogs : public platform::Dialogs {
  public:
    struct Shown {
        std::string kind;  // "error", "notice", "yesno", "okcancel", "open", "save", "document"
        std::string caption;
        std::string text;
        platform::FileDialogSpec request;
    };
    std::vector<Shown> shown;
    std::deque<bool> answers;                      // for askYesNo / askOkCancel; default false
    std::deque<std::optional<std::string>> files;  // for openFile / saveFile; default cancel
    bool documentOpens = true;                     // what openDocument answers

    void error(const std::string& message) override;
    void notice(const std::string& caption, const std::string& text) override;
    bool askYesNo(const std::string& caption, const std::string& text) override;
    bool askOkCancel(const std::string& caption, const std::string& text) override;
    std::optional<std::string> openFile(const platform::FileDialogSpec& request) override;
    std::optional<std::string> saveFile(const platform::FileDialogSpec& request) override;
    bool openDocument(const std::string& path) override;

    // Messages of the error box, in order.
    std::vector<std::string> errors() const;
};

}  // namespace valdorin::testing
