#include "platform/ui/WaitGuard.h"

#include <QAction>
#include <QWidget>

namespace ui {

namespace {

int g_waits = 0;  // the UI thread's only
int g_modals = 0; // the same

bool IsEnabled(QObject* o)
{
    if (auto* a = qobject_cast<QAction*>(o))
        return a->isEnabled();
    if (auto* w = qobject_cast<QWidget*>(o))
        return !w->testAttribute(Qt::WA_ForceDisabled);
    return true;
}

void SetEnabled(QObject* o, bool on)
{
    if (auto* a = qobject_cast<QAction*>(o))
        a->setEnabled(on);
    else if (auto* w = qobject_cast<QWidget*>(o))
        w->setEnabled(on);
}

} // namespace

WaitScope::WaitScope()
{
    if (g_waits++ == 0)
        emit WaitState::Instance().Changed(true);
}

WaitScope::~WaitScope()
{
    if (--g_waits == 0) {
        emit WaitState::Instance().Changed(false);
        if (g_modals == 0)
            emit WaitState::Instance().Settled();
    }
}

bool WaitRunning()
{
    return g_waits > 0;
}

ModalScope::ModalScope()
{
    ++g_modals;
}

ModalScope::~ModalScope()
{
    if (--g_modals == 0 && g_waits == 0)
        emit WaitState::Instance().Settled();
}

bool ModalRunning()
{
    return g_modals > 0;
}

bool NestedLoopRunning()
{
    return g_waits > 0 || g_modals > 0;
}

WaitState& WaitState::Instance()
{
    static WaitState state;
    return state;
}

CommandGuard::CommandGuard(QObject* parent) : QObject(parent)
{
    connect(&WaitState::Instance(), &WaitState::Changed, this, &CommandGuard::Apply);
}

void CommandGuard::Guard(QObject* target)
{
    entries_.append(Entry{target, IsEnabled(target)});
    if (WaitRunning())
        SetEnabled(target, false);
}

void CommandGuard::SetCommandEnabled(QObject* target, bool enabled)
{
    for (Entry& e : entries_)
        if (e.target == target) {
            e.enabled = enabled;
            if (!WaitRunning())
                SetEnabled(target, enabled);
            return;
        }
    SetEnabled(target, enabled);
}

bool CommandGuard::Run(const std::function<void()>& command)
{
    if (WaitRunning())
        return false;
    command();
    return true;
}

void CommandGuard::Apply(bool running)
{
    for (Entry& e : entries_) {
        if (!e.target)
            continue;
        if (running) {
            e.enabled = IsEnabled(e.target);
            SetEnabled(e.target, false);
        } else {
            SetEnabled(e.target, e.enabled);
        }
    }
}

} // namespace ui
