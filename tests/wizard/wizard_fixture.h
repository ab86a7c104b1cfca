#pragma once
// Helpers of the wizard tests: the view tests' recorded message boxes and private SysConfig.ini,
// and acting on a modal window (a dialog or the sheet) once its exec() has shown it.

#include "tests/views/views_fixture.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace wizardtest {

// Runs act on the first modal window of type T that becomes active; the polling timer ends then.
// The timer is returned for a test that expects no such window (delete it to stop waiting).
template <typename T> QTimer *WhenModal(std::function<void(T *)> act)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act)] {
        auto *window = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!window || !window->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(window);
    });
    timer->start();
    return timer;
}

} // namespace wizardtest
