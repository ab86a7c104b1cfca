#include "app/gui_bridge.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace gui {

bool onGuiThread()
{
    auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void post(std::function<void()> fn)
{
    auto *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void send(const std::function<void()> &fn)
{
    auto *app = QCoreApplication::instance();
    if (!app)
        return;
    if (onGuiThread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
}

} // namespace gui
