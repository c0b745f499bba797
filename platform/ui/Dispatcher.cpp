#include "platform/ui/Dispatcher.h"

#include "platform/ui/WaitGuard.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace ui {

namespace {

constexpr int kPollMs = 2;

void ServeHandOvers()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

bool IsUiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void PostToUi(std::function<void()> closure)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !closure)
        return;
    QMetaObject::invokeMethod(app, std::move(closure), Qt::QueuedConnection);
}

void WaitUntil(const std::function<bool()>& done)
{
    WaitScope scope;
    while (!done()) {
        ServeHandOvers();
        if (done())
            break;
        QThread::msleep(kPollMs);
    }
    ServeHandOvers();
}

void WaitForThread(QThread& thread)
{
    WaitScope scope;
    while (!thread.wait(QDeadlineTimer(kPollMs)))
        ServeHandOvers();
    ServeHandOvers();
}

} // namespace ui
