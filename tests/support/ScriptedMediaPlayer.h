#pragma once
// The intro's video player for tests: it plays nothing and records the calls it received.
// UI thread only.

#include <string>
#include <vector>

#include "platform/MediaPlayer.h"

namespace valdorin::testing {

class ScriptedMediaPlayer : public platform::MediaPlayer {
  public:
    std::vector<std::string> calls;  // "open", "play", "stop"
    // When set, Open raises an Error with this message.
    std::string openError;

    void Open() override;
    void Play() override;
    void Stop() override;
    long long Position() const override { return 0; }
    bool Playing() const { return playing_; }
    // Reports a playback failure the way the real player does.
    void Fail(const std::string& message);

  private:
    bool playing_ = false;
};

}  // namespace valdorin::testing
