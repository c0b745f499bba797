// The directory of top-level windows that the system can find by title or class and raise: windows of
// this process and, through further providers, those that other processes publish.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace os {

using WindowHandle = quintptr; // 0 is no window

struct WindowInfo {
    WindowHandle handle = 0;
    QString title;
    bool topMost = false;
    QString className = {};
    bool visible = true;
    WindowHandle owner = 0; // 0: an unowned top-level window
};

constexpr uint32_t WM_USER = 0x0400;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;

class WindowProvider {
public:
    virtual ~WindowProvider() = default;
    // The provider's visible top-level windows, the one in front first.
    virtual std::vector<WindowInfo> Windows() = 0;
    // Puts the window into the topmost band or back among ordinary windows; false when it is not
    // the provider's.
    virtual bool SetTopMost(WindowHandle window, bool on) = 0;

    // Hidden windows too (visible false), in the same order; by default the visible ones.
    virtual std::vector<WindowInfo> AllWindows() { return Windows(); }
    // Each answers false when the window is not the provider's.
    // Puts the window in front of the others of its band, without moving or sizing it.
    virtual bool Raise(WindowHandle) { return false; }
    // Shows a hidden or minimised window in its normal state.
    virtual bool ShowNormal(WindowHandle) { return false; }
    // Queues a message for the window; it is handled later, by the window's own loop.
    virtual bool PostMessage(WindowHandle, uint32_t, quintptr, qintptr) { return false; }
    // WM_COPYDATA: sends the block (identifier and bytes) from `sender`; answers whether the window took it.
    virtual bool SendCopyData(WindowHandle, WindowHandle /*sender*/, quintptr /*id*/, const QByteArray& /*data*/) { return false; }
    virtual bool SetForeground(WindowHandle) { return false; }
};

// Providers are asked in the order of registration; registering one twice has no effect.
void RegisterWindowProvider(const std::shared_ptr<WindowProvider>& provider);
void UnregisterWindowProvider(const WindowProvider* provider);

// Every provider's windows in z-order: the topmost band first, then the others, each band in
// provider order.
std::vector<WindowInfo> TopLevelWindows();
bool SetTopLevelWindowTopMost(WindowHandle window, bool on);

// Visible and hidden windows, in the same z-order.
std::vector<WindowInfo> AllTopLevelWindows();
// The first top-level window of the class in z-order, hidden ones included (the class compared without
// case); 0 when there is none.
WindowHandle FindWindowByClass(const QString& className);
// The window's entry, or nullopt when no provider has it.
std::optional<WindowInfo> FindWindowInfo(WindowHandle window);
bool IsWindowVisible(WindowHandle window);

// Each answers false when no provider has the window.
bool BringWindowToTop(WindowHandle window);
bool ShowWindowNormal(WindowHandle window);
bool PostWindowMessage(WindowHandle window, uint32_t message, quintptr wParam, qintptr lParam);
bool SendCopyDataMessage(WindowHandle window, WindowHandle sender, quintptr id, const QByteArray& data);
bool SetForegroundWindow(WindowHandle window);

} // namespace os
