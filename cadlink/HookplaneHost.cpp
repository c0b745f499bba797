/*
 * Stands in for the windows of the link: questions get a refusal, and detection runs without a
 * timer window. Calls go through LinkHost, which looks into one shared slot each time, so a newly
 * set host answers from the next call on.
 */
#include "cadlink/HookplaneHost.h"

#include "cadlink/CadDetection.h"

#include "core/MyUtls.h"
#include "platform/os/DebugLog.h"

const char* const kMakerWebSite = "https://www.velt.pl";

bool HookplaneHost::DetectCadPlatform()
{
    // Without windows the ticks run on the clock.
    return hookplane::DetectCadPlatform([](hookplane::DetectionTicks& ticks) { hookplane::RunDetectionTicksOnClock(ticks); });
}

bool HookplaneHost::ShowSelectPlatform()
{
    DebugLog(QStringLiteral("CAD platform choice: no window, cancelled"));
    return false;
}

bool HookplaneHost::ShowNoCadWindow()
{
    DebugLog(QStringLiteral("No-CAD window: no window"));
    return false;
}

void HookplaneHost::ShowCadSettings(bool)
{
    DebugLog(QStringLiteral("CAD settings window: no window"));
}

// The leading :: is needed: without it the name would find this method, which would call itself
// without end.
void HookplaneHost::RunProgram(const QString& file, const QString& parameters, const QString& folder, int showMode)
{
    ::RunProgram(file, parameters, folder, showMode);
}

namespace {

std::shared_ptr<HookplaneHost>& Slot()
{
    static std::shared_ptr<HookplaneHost> host;
    return host;
}

} // namespace

void SetHookplaneHost(std::shared_ptr<HookplaneHost> host)
{
    Slot() = std::move(host);
}

// The reference doesn't keep the host alive once another takes its slot.
HookplaneHost& LinkHost()
{
    static HookplaneHost installed;
    const auto& host = Slot();
    return host ? *host : installed;
}
