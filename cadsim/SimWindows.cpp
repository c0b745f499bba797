#include "cadsim/SimWindows.h"

#include "platform/automation/PublishedWindows.h"

#include <algorithm>
#include <atomic>

namespace cadsim {

namespace {

os::WindowHandle NewInProcessHandle()
{
    static std::atomic<os::WindowHandle> next{0x5A0000};
    return next += 0x10;
}

} // namespace

SimWindows::SimWindows(const std::vector<WindowSpec>& specs, Journal& journal, bool published)
    : journal_(journal), published_(published)
{
    for (const WindowSpec& s : specs) {
        Window w;
        w.info.handle = published ? automation::NewPublishedWindowHandle() : NewInProcessHandle();
        w.info.title = s.title;
        w.info.className = s.className;
        w.info.visible = s.visible;
        windows_.push_back(w);
    }
    // The first window (the main one) in front.
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
        it->z = nextZ_++;
}

os::WindowHandle SimWindows::MainWindow() const
{
    return windows_.empty() ? 0 : windows_.front().info.handle;
}

void SimWindows::Show()
{
    if (shown_)
        return;
    shown_ = true;
    if (!published_)
        return;
    for (const Window& w : windows_)
        Republish(w);
    automation::SetWindowActionHandler([this](os::WindowHandle window, const automation::WindowAction& a) {
        switch (a.kind) {
        case automation::WindowAction::Kind::Raise: return Raise(window);
        case automation::WindowAction::Kind::ShowNormal: return ShowNormal(window);
        case automation::WindowAction::Kind::Post: return PostMessage(window, a.message, a.wParam, a.lParam);
        case automation::WindowAction::Kind::Foreground: return SetForeground(window);
        case automation::WindowAction::Kind::CopyData: return SendCopyData(window, os::WindowHandle(a.wParam), quintptr(a.lParam), a.data);
        }
        return false;
    });
}

void SimWindows::Withdraw()
{
    if (!shown_)
        return;
    shown_ = false;
    if (!published_)
        return;
    automation::SetWindowActionHandler(nullptr);
    for (const Window& w : windows_)
        automation::UnpublishWindow(w.info.handle);
}

std::vector<os::WindowInfo> SimWindows::Windows()
{
    std::vector<os::WindowInfo> out;
    for (const os::WindowInfo& w : AllWindows())
        if (w.visible)
            out.push_back(w);
    return out;
}

std::vector<os::WindowInfo> SimWindows::AllWindows()
{
    std::vector<os::WindowInfo> out;
    if (!shown_ || published_)
        return out;
    std::vector<Window> sorted = windows_;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Window& a, const Window& b) { return a.z > b.z; });
    for (const Window& w : sorted)
        out.push_back(w.info);
    return out;
}

SimWindows::Window* SimWindows::Find(os::WindowHandle window)
{
    if (!shown_)
        return nullptr;
    for (Window& w : windows_)
        if (w.info.handle == window)
            return &w;
    return nullptr;
}

void SimWindows::Note(const Window& w, const QString& what)
{
    journal_.Add(QStringLiteral("window %1 %2").arg(w.info.className, what));
}

void SimWindows::Republish(const Window& w)
{
    if (published_ && shown_)
        automation::PublishWindow(w.info, w.z);
}

bool SimWindows::SetTopMost(os::WindowHandle window, bool on)
{
    Window* w = Find(window);
    if (!w)
        return false;
    w->info.topMost = on;
    Note(*w, on ? QStringLiteral("topmost") : QStringLiteral("not-topmost"));
    Republish(*w);
    return true;
}

bool SimWindows::Raise(os::WindowHandle window)
{
    Window* w = Find(window);
    if (!w)
        return false;
    w->z = nextZ_++;
    Note(*w, QStringLiteral("raise"));
    Republish(*w);
    return true;
}

bool SimWindows::ShowNormal(os::WindowHandle window)
{
    Window* w = Find(window);
    if (!w)
        return false;
    w->info.visible = true;
    Note(*w, QStringLiteral("show"));
    Republish(*w);
    return true;
}

bool SimWindows::PostMessage(os::WindowHandle window, uint32_t message, quintptr wParam, qintptr lParam)
{
    Window* w = Find(window);
    if (!w)
        return false;
    Note(*w, QStringLiteral("message 0x%1 %2 %3").arg(QString::number(message, 16).rightJustified(4, QLatin1Char('0')).toUpper())
                 .arg(wParam).arg(lParam));
    if (keyboard_)
        keyboard_->Message(message, wParam);
    return true;
}

bool SimWindows::SendCopyData(os::WindowHandle window, os::WindowHandle sender, quintptr id, const QByteArray& data)
{
    Window* w = Find(window);
    if (!w)
        return false;
    Note(*w, QStringLiteral("copydata %1 %2 bytes from %3").arg(id).arg(data.size()).arg(sender));
    return keyboard_ && keyboard_->CopyData(id, data);
}

bool SimWindows::SetForeground(os::WindowHandle window)
{
    Window* w = Find(window);
    if (!w)
        return false;
    foreground_ = window;
    w->z = nextZ_++;
    Note(*w, QStringLiteral("foreground"));
    Republish(*w);
    return true;
}

} // namespace cadsim
