/*
 * Lets other processes find a widget in the window directory and act on it. Publishing registers a
 * new handle with the caption and class tag, then installs one handler that turns requests into
 * widget calls; button messages are decoded, queued and delivered as Qt mouse events. The caption
 * is read once, so the window needs its final title before it is published.
 */
#include "companions/haltpane/PublishedPane.h"

#include "platform/automation/PublishedWindows.h"
#include "platform/ui/Component.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace {

// Delivers one button message to the child under the point, as the mouse would.
void DeliverButton(QWidget& window, uint32_t message, QPoint point)
{
    QWidget* target = window.childAt(point);
    if (!target)
        target = &window;
    // Qt expects the position relative to the receiving widget: (20, 15) in the window is (12, 7)
    // in a child placed at (8, 8).
    const QPointF local = target->mapFrom(&window, point);
    const bool down = message == WM_LBUTTONDOWN;
    QMouseEvent event(down ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, local, target->mapToGlobal(local),
                      Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

QPoint MessagePoint(qintptr lParam)
{
    // The qint16 casts keep the sign of each word: 0x000FFFFB gives x = -5 and y = 15.
    return {int(qint16(lParam & 0xFFFF)), int(qint16((lParam >> 16) & 0xFFFF))};
}

os::WindowHandle PublishPaneWindow(QWidget& window)
{
    os::WindowInfo info;
    info.handle = automation::NewPublishedWindowHandle();
    info.title = window.windowTitle();
    info.className = ui::ClassTag(&window);
    info.topMost = window.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    automation::PublishWindow(info, 0);
    // The handler can outlive the widget; the guarded pointer turns null then and requests are
    // refused.
    QPointer<QWidget> guarded(&window);
    const os::WindowHandle handle = info.handle;
    automation::SetWindowActionHandler([guarded, handle](os::WindowHandle target, const automation::WindowAction& a) {
        if (target != handle || !guarded)
            return false;
        switch (a.kind) {
        case automation::WindowAction::Kind::Raise:
        case automation::WindowAction::Kind::Foreground:
            guarded->raise();
            guarded->activateWindow();
            return true;
        case automation::WindowAction::Kind::ShowNormal:
            guarded->showNormal();
            return true;
        case automation::WindowAction::Kind::Post:
            if (a.message != WM_LBUTTONDOWN && a.message != WM_LBUTTONUP)
                return false;
            // A posted message waits for the window's own loop.
            QMetaObject::invokeMethod(
                guarded, [guarded, message = a.message, point = MessagePoint(a.lParam)] {
                    if (guarded)
                        DeliverButton(*guarded, message, point);
                },
                Qt::QueuedConnection);
            // True means the message was queued, not that the click has been handled.
            return true;
        case automation::WindowAction::Kind::CopyData:
            return false;
        }
        return false;
    });
    return handle;
}

void WithdrawPaneWindow(os::WindowHandle handle)
{
    // The handler goes first, so no action is served for a handle that is leaving the directory.
    automation::SetWindowActionHandler(nullptr);
    automation::UnpublishWindow(handle);
}
