#include "app/gui_bridge.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <semaphore>

// Qt hands a queued function to the GUI thread through its own futex-based locks, which
// ThreadSanitizer does not see in an uninstrumented Qt. The hand-offs are annotated: what the
// caller wrote before post() or send() is visible to the function, and (send) what the function
// wrote is visible to the caller afterwards.
#if defined(__SANITIZE_THREAD__)
#define QUORVANE_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUORVANE_TSAN 1
#endif
#endif

#ifdef QUORVANE_TSAN
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#endif

namespace {

void HandOff(void *token)
{
#ifdef QUORVANE_TSAN
    __tsan_release(token);
#else
    (void)token;
#endif
}

void TakeOver(void *token)
{
#ifdef QUORVANE_TSAN
    __tsan_acquire(token);
#else
    (void)token;
#endif
}

// A function on its way to the GUI thread. The event is made before the hand-off, so everything
// about it (the function included) is the caller's write that the GUI thread takes over; Qt
// deletes it on the GUI thread after it ran.
class BridgeEvent : public QEvent
{
public:
    BridgeEvent(std::function<void()> fn, std::binary_semaphore *done)
        : QEvent(Type()), m_fn(std::move(fn)), m_done(done)
    {
    }
    static QEvent::Type Type()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    void Run()
    {
        m_fn();
        if (m_done) {
            HandOff(m_done);
            m_done->release();
        }
    }

private:
    std::function<void()> m_fn;
    std::binary_semaphore *m_done; // send(): the caller waits for it
};

class BridgeReceiver : public QObject
{
public:
    bool event(QEvent *e) override
    {
        // Before the event is looked at: a bridge event is the sender's write.
        TakeOver(e);
        if (e->type() != BridgeEvent::Type())
            return QObject::event(e);
        static_cast<BridgeEvent *>(e)->Run();
        return true;
    }
};

// The receiver lives on the GUI thread (the application's thread) for the rest of the process.
QObject *Receiver(QCoreApplication *app)
{
    static QObject *const receiver = [app] {
        auto *r = new BridgeReceiver;
        r->moveToThread(app->thread());
        return r;
    }();
    return receiver;
}

void Deliver(QCoreApplication *app, std::function<void()> fn, std::binary_semaphore *done)
{
    auto *event = new BridgeEvent(std::move(fn), done);
    HandOff(event);
    QCoreApplication::postEvent(Receiver(app), event);
}

} // namespace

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
    Deliver(app, std::move(fn), nullptr);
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
    std::binary_semaphore done(0);
    Deliver(
        app, [&fn] { fn(); }, &done);
    done.acquire();
    TakeOver(&done);
}

} // namespace gui
