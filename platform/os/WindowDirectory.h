// The directory of top-level windows that the system can find by title and raise: windows of this
// process and, through further providers, those that other processes publish.
#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

namespace os {

using WindowHandle = quintptr; // 0 is no window

struct WindowInfo {
    WindowHandle handle = 0;
    QString title;
    bool topMost = false;
};

class WindowProvider {
public:
    virtual ~WindowProvider() = default;
    // The provider's visible top-level windows, the one in front first.
    virtual std::vector<WindowInfo> Windows() = 0;
    // Puts the window into the topmost band or back among ordinary windows; false when it is not
    // the provider's.
    virtual bool SetTopMost(WindowHandle window, bool on) = 0;
};

// Providers are asked in the order of registration; registering one twice has no effect.
void RegisterWindowProvider(const std::shared_ptr<WindowProvider>& provider);
void UnregisterWindowProvider(const WindowProvider* provider);

// Every provider's windows in z-order: the topmost band first, then the others, each band in
// provider order.
std::vector<WindowInfo> TopLevelWindows();
bool SetTopLevelWindowTopMost(WindowHandle window, bool on);

} // namespace os
