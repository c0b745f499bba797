/*
 * Keeps a process-wide list of window providers and answers questions about top-level windows by
 * asking them in order. Searches go through one merged z-ordered list, gathered anew for each
 * call; actions are offered to one provider after another until one accepts. The lock guards the
 * list alone: queries and actions work on a copy of it.
 */
#include "platform/os/WindowDirectory.h"

#include <algorithm>
#include <mutex>

namespace os {

namespace {

struct Directory {
    std::mutex mutex;
    std::vector<std::shared_ptr<WindowProvider>> providers;
};

Directory& TheDirectory()
{
    // Built on first use, so a provider may register during static initialisation.
    static Directory d;
    return d;
}

std::vector<std::shared_ptr<WindowProvider>> Providers()
{
    std::lock_guard lock(TheDirectory().mutex);
    // The copied pointers keep a provider alive through a call even if it is unregistered
    // meanwhile. Calling providers without the lock lets them register or query from their own
    // methods, which would deadlock on this non-recursive mutex.
    return TheDirectory().providers;
}

} // namespace

void RegisterWindowProvider(const std::shared_ptr<WindowProvider>& provider)
{
    std::lock_guard lock(TheDirectory().mutex);
    auto& list = TheDirectory().providers;
    if (provider && std::find(list.begin(), list.end(), provider) == list.end())
        list.push_back(provider);
}

void UnregisterWindowProvider(const WindowProvider* provider)
{
    std::lock_guard lock(TheDirectory().mutex);
    auto& list = TheDirectory().providers;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == provider; }),
               list.end());
}

namespace {

std::vector<WindowInfo> Collect(bool hidden)
{
    std::vector<WindowInfo> all;
    for (const auto& provider : Providers()) {
        const std::vector<WindowInfo> windows = hidden ? provider->AllWindows() : provider->Windows();
        // The visible test holds even if a provider's Windows lists a hidden window.
        for (const WindowInfo& w : windows)
            if (hidden || w.visible)
                all.push_back(w);
    }
    // Stable, so provider order survives within each band: A, B topmost, C, D topmost becomes B,
    // D, A, C.
    std::stable_partition(all.begin(), all.end(), [](const WindowInfo& w) { return w.topMost; });
    return all;
}

// Offers the window to each provider until one takes the action.
template<typename Action> bool FirstProvider(WindowHandle window, Action action)
{
    if (window == 0)
        return false;
    for (const auto& provider : Providers())
        if (action(*provider))
            return true;
    return false;
}

} // namespace

std::vector<WindowInfo> TopLevelWindows()
{
    return Collect(false);
}

std::vector<WindowInfo> AllTopLevelWindows()
{
    return Collect(true);
}

WindowHandle FindWindowByClass(const QString& className)
{
    // The topmost band comes first, so a hidden topmost window wins over a visible ordinary one of
    // the same class.
    for (const WindowInfo& w : Collect(true))
        if (w.className.compare(className, Qt::CaseInsensitive) == 0)
            return w.handle;
    return 0;
}

std::optional<WindowInfo> FindWindowInfo(WindowHandle window)
{
    if (window != 0)
        for (const WindowInfo& w : Collect(true))
            if (w.handle == window)
                return w;
    return std::nullopt;
}

bool IsWindowVisible(WindowHandle window)
{
    // A handle that no provider lists answers false, just as a hidden window does.
    const std::optional<WindowInfo> w = FindWindowInfo(window);
    return w && w->visible;
}

bool BringWindowToTop(WindowHandle window)
{
    return FirstProvider(window, [&](WindowProvider& p) { return p.Raise(window); });
}

bool ShowWindowNormal(WindowHandle window)
{
    return FirstProvider(window, [&](WindowProvider& p) { return p.ShowNormal(window); });
}

bool PostWindowMessage(WindowHandle window, uint32_t message, quintptr wParam, qintptr lParam)
{
    return FirstProvider(window, [&](WindowProvider& p) { return p.PostMessage(window, message, wParam, lParam); });
}

bool SendCopyDataMessage(WindowHandle window, WindowHandle sender, quintptr id, const QByteArray& data)
{
    return FirstProvider(window, [&](WindowProvider& p) { return p.SendCopyData(window, sender, id, data); });
}

bool SetForegroundWindow(WindowHandle window)
{
    return FirstProvider(window, [&](WindowProvider& p) { return p.SetForeground(window); });
}

bool SetTopLevelWindowTopMost(WindowHandle window, bool on)
{
    if (window == 0)
        return false;
    for (const auto& provider : Providers())
        if (provider->SetTopMost(window, on))
            return true;
    return false;
}

} // namespace os
