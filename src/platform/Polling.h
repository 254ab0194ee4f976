#pragma once
// A housekeeping check the UI thread runs every few hundred milliseconds for as long as its
// owner lives, whether or not the program is the active application (unlike the step timers,
// DXTimer). UI thread only.

#include <functional>

class QObject;

namespace valdorin::platform {

void pollEvery(QObject* owner, int milliseconds, std::function<void()> check);

}  // namespace valdorin::platform
