/*
 * Logs Open, Play and Stop into calls; Fail only clears playing and forwards the message to
 * OnError, if set, without logging.
 */
#include "support/ScriptedMediaPlayer.h"

#include "base/Errors.h"

namespace valdorin::testing {

void ScriptedMediaPlayer::Open() {
    calls.push_back("open");
    // Recorded before throwing, so a failed open still shows in calls.
    if (!openError.empty())
        throw Error(openError);
}

void ScriptedMediaPlayer::Play() {
    calls.push_back("play");
    playing_ = true;
}

void ScriptedMediaPlayer::Stop() {
    calls.push_back("stop");
    playing_ = false;
}

void ScriptedMediaPlayer::Fail(const std::string& message) {
    playing_ = false;
    if (OnError)
        OnError(message);
}

}  // namespace valdorin::testing
