/*
 * Gives the link its answers when no window is installed, and holds the slots where a program or
 * test installs its own port and host. LinkUi() and LinkHost() look into their slot at each call
 * and fall back to a static base object, so callers never meet a null. The base methods log what
 * would have been asked and return an answer that lets the link go on without a person. The linkui
 * functions only forward to the current port.
 */
#include "cadlink/CadLinkUi.h"

#include "cadlink/CadDetection.h"
#include "core/MyUtls.h"
#include "platform/os/Clock.h"
#include "platform/os/DebugLog.h"

#include <utility>

namespace {

std::shared_ptr<CadLinkUi>& Slot()
{
    static std::shared_ptr<CadLinkUi> ui;
    return ui;
}

// The answer a person who does nothing gives: Cancel, else No, else Abort, else OK, else Yes.
int SafeDefault(linkui::MsgDlgButtons buttons)
{
    using namespace linkui;
    // The order is the rule: a box with Yes and No answers No, and Yes is given only when none of
    // the other four is offered.
    static constexpr std::pair<MsgDlgBtn, ModalResult> kOrder[] = {
        {mbCancel, mrCancel}, {mbNo, mrNo}, {mbAbort, mrAbort}, {mbOK, mrOk}, {mbYes, mrYes}};
    // The buttons form a bit mask, so each one is tested on its own; a mask with none of the five
    // falls through to Cancel.
    for (const auto& [button, result] : kOrder)
        if (buttons & button)
            return result;
    return mrCancel;
}

} // namespace

int CadLinkUi::ShowMessage(const Message& message)
{
    const int answer = SafeDefault(message.buttons);
    DebugLog(QStringLiteral("No window for the message \"%1\": %2").arg(message.text).arg(answer));
    return answer;
}

// The value is left as the caller passed it, so only the false result tells that nothing was
// entered.
bool CadLinkUi::InputQuery(const QString& caption, const QString& prompt, QString&)
{
    DebugLog(QStringLiteral("No window for the query \"%1\" (%2): cancelled").arg(caption, prompt));
    return false;
}

bool CadLinkUi::WaitWhileBusy(const QString& text, const QString&, int, const std::function<bool()>& busy)
{
    // Asks once and does not wait: a CAD that is already free counts as success, a busy one as
    // given up.
    if (!busy())
        return true;
    DebugLog(QStringLiteral("No window to wait in while the CAD is busy: ") + text);
    return false;
}

bool WaitWhileBusySilently(const std::function<bool()>& busy, int intervalMs, int64_t limitMs)
{
    os::Clock& clock = os::CurrentClock();
    // The limit is compared before each sleep, so the wait can overrun by up to one interval. With
    // a limit of 100 ms and an interval of 40, busy() is asked at about 0, 40, 80 and 120 ms, and
    // the last one gives up. A limit of 0 still asks once.
    const int64_t end = clock.TickMs() + limitMs;
    while (busy()) {
        if (clock.TickMs() >= end)
            return false;
        clock.SleepMs(intervalMs);
    }
    return true;
}

std::unique_ptr<CadBusyWindow> CadLinkUi::ShowBusyWindow(const QString&, std::function<void()>)
{
    return nullptr;
}

std::shared_ptr<CadLinkUi> SetCadLinkUi(std::shared_ptr<CadLinkUi> ui)
{
    // Handing back the former port lets a caller restore it afterwards.
    return std::exchange(Slot(), std::move(ui));
}

CadLinkUi& LinkUi()
{
    // The reference returned stays good only while the installed port does, so it should not be
    // kept across SetCadLinkUi().
    static CadLinkUi windowless;
    const auto& ui = Slot();
    return ui ? *ui : windowless;
}

namespace linkui {

int MessageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons, const QString& caption)
{
    return LinkUi().ShowMessage({text, type, buttons, caption});
}

int MessageDlgPos(const QString& text, MsgDlgType type, MsgDlgButtons buttons, int x, int y)
{
    return LinkUi().ShowMessage({text, type, buttons, QString(), x, y});
}

bool InputQuery(const QString& caption, const QString& prompt, QString& value)
{
    return LinkUi().InputQuery(caption, prompt, value);
}

} // namespace linkui

// --- The windows around the link ---

const char* const kMakerWebSite = "https://www.velt.pl";

bool CadLinkHost::DetectCadPlatform()
{
    // Without windows the ticks run on the clock.
    return hookplane::DetectCadPlatform([](hookplane::DetectionTicks& ticks) { hookplane::RunDetectionTicksOnClock(ticks); });
}

bool CadLinkHost::ShowSelectPlatform()
{
    DebugLog(QStringLiteral("CAD platform choice: no window, cancelled"));
    return false;
}

bool CadLinkHost::ShowNoCadWindow()
{
    DebugLog(QStringLiteral("No-CAD window: no window"));
    return false;
}

void CadLinkHost::ShowCadSettings(bool)
{
    DebugLog(QStringLiteral("CAD settings window: no window"));
}

// The leading :: reaches core's function; without it the method would call itself without end.
void CadLinkHost::RunProgram(const QString& file, const QString& parameters, const QString& folder, int showMode)
{
    ::RunProgram(file, parameters, folder, showMode);
}

namespace {

std::shared_ptr<CadLinkHost>& HostSlot()
{
    static std::shared_ptr<CadLinkHost> host;
    return host;
}

} // namespace

void SetCadLinkHost(std::shared_ptr<CadLinkHost> host)
{
    // Unlike SetCadLinkUi(), the former host is not returned but released here.
    HostSlot() = std::move(host);
}

CadLinkHost& LinkHost()
{
    static CadLinkHost installed;
    const auto& host = HostSlot();
    return host ? *host : installed;
}
