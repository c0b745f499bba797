/*
 * Binds the program to a CAD named on its command line, either by connecting to a chosen platform
 * or by taking an application object that a shared automation server holds. The parameters are
 * scanned in order, and a server entry sets the platform, version and application object before
 * InitCad connects through them. The link is closed again after connecting, so what stays behind
 * is the shared link state rather than an open link. Failures while reaching the server or
 * connecting are logged and not passed on.
 */
#include "cadlink/CadBinding.h"
#include "cadlink/CadSettings.h"

#include "cadlink/CadConnect.h"
#include "cadlink/CadLinkConnection.h"
#include "cadlink/CadObjects.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/RunningObjectTable.h"
#include "platform/os/DebugLog.h"
#include "platform/os/LogCaught.h"

#include <QCoreApplication>
#include <cmath>

namespace hookplane {

namespace {

const QString kServerProgId = QStringLiteral("HookplaneSvr.HpApplication");

// An empty optional means that the process arguments apply; a list that is set but empty means no
// parameters at all.
std::optional<QStringList>& SetParameters()
{
    static std::optional<QStringList> parameters;
    return parameters;
}

// The decimal number after the switch's prefix; `fallback` for anything else.
int32_t Number(const QString& rest, int32_t fallback)
{
    bool ok = false;
    const int32_t v = rest.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

bool HasSwitch(const QStringList& parameters, const char* name)
{
    for (const QString& p : parameters)
        if (p.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// InitCad through the handed-over object, the link closed again; InitCad's answer.
int ConnectHandedOver()
{
    const int r = ::InitCad();
    ::DisconnectCad();
    return r;
}

} // namespace

CadObject SharedServer()
{
    return CadObject(automation::GetActiveObject(kServerProgId));
}

// No value means that the server is absent or the call raised; 0 means that the server answered
// and holds no entry.
std::optional<int32_t> SharedCadAppCount()
{
    try {
        const CadObject server = SharedServer();
        if (!server.toObject())
            return std::nullopt;
        return automation::Get(server, QStringLiteral("CadAppCount")).toInt32();
    } catch (...) {
        LogCaught("SharedCadAppCount: CadAppCount");
        return std::nullopt;
    }
}

// Errors of the automation calls pass through to the caller, so call this inside a try block.
void TakeServerEntry(const CadObject& server, int32_t index)
{
    const Variant at(index);
    ChooseCadPlatform(automation::Get(server, QStringLiteral("CadAppItemType"), {at}).toInt32());
    // Rounded to the nearest whole number: 17.9 gives 18, where a plain cast would give 17.
    IdentifyCadVersion(int32_t(std::lround(automation::Get(server, QStringLiteral("CadAppItemVer"), {at}).toDouble())));
    const CadObject object = automation::Get(server, QStringLiteral("CadAppItemIUnk"), {at});
    TakeServerCadApplication(object);
    if (!object.toObject())
        DebugLog(QStringLiteral("CAD entry %1 of the shared server was already handed out").arg(index));
}

// Takes the entry with the highest index: with a count of 3 that is index 2. An absent server, an
// empty list and an error all give 0.
int BindRecentServerCad()
{
    try {
        const CadObject server = SharedServer();
        if (!server.toObject())
            return 0;
        const int32_t count = automation::Get(server, QStringLiteral("CadAppCount")).toInt32();
        if (count <= 0)
            return 0;
        TakeServerEntry(server, count - 1);
        return ConnectHandedOver();
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Binding to the newest registered CAD failed: %1").arg(QString::fromLocal8Bit(e.what())));
        return 0;
    } catch (...) {
        LogCaught("BindRecentServerCad");
        return 0;
    }
}

QStringList CommandLineParameters()
{
    // The first argument is dropped because it is the program itself.
    return SetParameters().value_or(QCoreApplication::arguments().mid(1));
}

void SetCommandLineParameters(std::optional<QStringList> parameters)
{
    SetParameters() = std::move(parameters);
}

void BindCadFromArguments(const QStringList& parameters)
{
    for (const QString& p : parameters) {
        // Matched with exact case, unlike the other switches. The scan goes on afterwards, so a
        // later /cad: or /hpsvr: still takes effect.
        if (p == QLatin1String("/RecentHpApp")) {
            BindRecentServerCad();
            continue;
        }
        // "/cad:" alone has 5 characters, so what passes here has at least one character after
        // that prefix.
        if (p.size() <= 5)
            continue;
        if (p.startsWith(QLatin1String("/cad:"), Qt::CaseInsensitive)) {
            // "/cad:2" chooses 2, while "/cad:x" falls back to 0. When no platform results, the
            // scan ends before connecting and the switches below are not applied.
            ChooseCadPlatform(Number(p.mid(5), 0));
            if (CadLink().platform.CadType <= 0)
                return;
            try {
                ::InitCad();
                if (CadLink().connection.LinkOpen)
                    ::DisconnectCad();
            } catch (...) {
                DebugLog(QStringLiteral("Connecting to the platform of %1 failed").arg(p));
            }
            // The three switches are looked up in the whole list, so they may stand before or
            // after /cad:, and they apply even when connecting failed.
            if (HasSwitch(parameters, "/cadddde"))
                SetAutomation(false);
            if (HasSwitch(parameters, "/cadnoprefervba"))
                SetPreferVbaMacros(false);
            if (HasSwitch(parameters, "/cadnousevba"))
                SetUseVbaMacros(false);
            return;
        }
        if (p.startsWith(QLatin1String("/hpsvr:"), Qt::CaseInsensitive)) {
            // The index counts from 0. A missing or unreadable number gives -1, which binds
            // nothing but still ends the scan.
            const int32_t index = Number(p.mid(7), -1);
            if (index >= 0) {
                try {
                    const CadObject server = SharedServer();
                    if (!server.toObject())
                        return;
                    TakeServerEntry(server, index);
                    ConnectHandedOver();
                } catch (const std::exception& e) {
                    DebugLog(QStringLiteral("Binding to the registered CAD %1 failed: %2").arg(index).arg(QString::fromLocal8Bit(e.what())));
                } catch (...) {
                    LogCaught("BindCadFromArguments");
                }
            }
            return;
        }
    }
}

} // namespace hookplane
