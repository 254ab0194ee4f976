/*
 * Runs a check repeatedly on a QTimer parented to owner, so the timer ends with its owner.
 */
#include "platform/Polling.h"

#include <QTimer>

namespace valdorin::platform {

void pollEvery(QObject* owner, int milliseconds, std::function<void()> check) {
    auto* timer = new QTimer(owner);
    timer->setInterval(milliseconds);
    QObject::connect(timer, &QTimer::timeout, owner, std::move(check));
    timer->start();
}

}  // namespace valdorin::platform
