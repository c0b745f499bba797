// Top-level windows that a process publishes to the others through records in the runtime folder, and
// the window provider that shows the other processes' windows in this process's window directory.
// Actions on another process's window travel as window-message frames: raising, showing and making a
// window the foreground one are answered at once; a posted message is handled by the owner's event loop.
#pragma once

#include "platform/os/WindowDirectory.h"

#include <QByteArray>
#include <functional>

namespace automation {

struct WindowAction {
    enum class Kind : quint8 { Raise = 1, ShowNormal, Post, Foreground, CopyData };
    Kind kind = Kind::Raise;
    uint32_t message = 0; // Post only
    quintptr wParam = 0;
    qintptr lParam = 0;
    QByteArray data = {}; // CopyData only: wParam the sender, lParam the identifier
};

// A handle no other process hands out: this process's id in the high bits, a serial number below.
os::WindowHandle NewPublishedWindowHandle();

// Writes (or rewrites) the record of a window of this process. A larger z puts it further in front.
void PublishWindow(const os::WindowInfo& window, qint64 z);
void UnpublishWindow(os::WindowHandle window);
// Receives the actions other processes take on this process's published windows; answers whether the
// window took it.
void SetWindowActionHandler(std::function<bool(os::WindowHandle, const WindowAction&)> handler);

// Adds the other processes' published windows to this process's window directory (once).
void RegisterPublishedWindowsProvider();

} // namespace automation
