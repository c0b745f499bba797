#include "cadlink/HookplaneHost.h"

#include "core/MyUtls.h"
#include "platform/os/DebugLog.h"

const char* const kMakerWebSite = "https://www.velt.pl";

bool HookplaneHost::DetectCadPlatform()
{
    DebugLog(QStringLiteral("CAD detection: not built, nothing detected"));
    return false;
}

bool HookplaneHost::ShowSelectPlatform()
{
    DebugLog(QStringLiteral("CAD platform choice: not built, cancelled"));
    return false;
}

bool HookplaneHost::ShowNoCadWindow()
{
    DebugLog(QStringLiteral("No-CAD window: not built"));
    return false;
}

void HookplaneHost::ShowCadSettings(bool)
{
    DebugLog(QStringLiteral("CAD settings window: not built"));
}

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

HookplaneHost& LinkHost()
{
    static HookplaneHost installed;
    const auto& host = Slot();
    return host ? *host : installed;
}
