#pragma once
// The Render window: shows which instrument the renderer is adding, and runs the mixer.

#include <QWidget>

#include <chrono>
#include <string>

#include "platform/Dialogs.h"
#include "render/SongRender.h"

class QLabel;

namespace valdorin {

class TSequence;

class TForm1 : public QWidget {
    Q_OBJECT
  public:
    explicit TForm1(QWidget* parent = nullptr);
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;  // the channels silenced by mute and solo

    // The mixer: asks for the output file and mixes the main window's compiled song, one pass
    // per instrument of its render instrument table, into it (render/SongRender.h). Run by the
    // render command.
    void Button1Click();

    // The save dialog the mixer shows for each render.
    static platform::FileDialogSpec SaveDialog();
    // The folder dialog of a render of stems.
    static platform::FileDialogSpec StemsDialog();
    // How often, at most, the mixer lets window messages through, in milliseconds: often
    // enough for Stop and the progress to feel immediate, rarely enough to cost no speed.
    static constexpr int kMessageIntervalMs = 5;
};

// The windows' part in a render: the main window's play buttons, compiling and progress bar,
// the Render window with its label, and the save dialog. Stop is seen as an enabled Play
// Pattern button while window messages are let through.
class WindowRender final : public render::RenderHost {
  public:
    // stems: the save step asks for a folder that takes one file per instrument.
    WindowRender(TSequence& seq, TForm1& form, bool stems = false)
        : seq_(seq), form_(form), stems_(stems) {}

    // What a render of the main window works on: its kit, sample slots, play list, compiled
    // song and render instrument table.
    static render::RenderJob job(TSequence& seq);

    void renderStarted() override;
    void compileSong(const render::RenderJob& job) override;
    std::optional<std::filesystem::path> chooseOutput() override;
    bool rendersStems() const override { return stems_; }
    void mixStarted(int lineCount) override;
    void mixInterrupted() override;
    void renderEnded() override;

    void passStarted(int position, int lineCount) override;
    void linesRead(int count) override;
    void adding(const std::string& label) override;
    bool interrupted() override;

  private:
    TSequence& seq_;
    TForm1& form_;
    bool stems_ = false;
    int lines_ = 0;  // of the compiled song, read in this pass
    std::string label_;
    std::chrono::steady_clock::time_point nextMessages_{};
};

}  // namespace valdorin
