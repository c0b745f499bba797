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
    static Directory d;
    return d;
}

std::vector<std::shared_ptr<WindowProvider>> Providers()
{
    std::lock_guard lock(TheDirectory().mutex);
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

std::vector<WindowInfo> TopLevelWindows()
{
    std::vector<WindowInfo> all;
    for (const auto& provider : Providers()) {
        const std::vector<WindowInfo> windows = provider->Windows();
        all.insert(all.end(), windows.begin(), windows.end());
    }
    std::stable_partition(all.begin(), all.end(), [](const WindowInfo& w) { return w.topMost; });
    return all;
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
