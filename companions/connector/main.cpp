// HookplaneSvrConnector [/regserver | /unregserver | -Embedding]
// /regserver writes the connector's class record with its absolute path, /unregserver removes it.
// Otherwise it offers its class factory and serves until its last object is released (or SIGTERM).
#include "companions/connector/HookplaneSvrConFrm.h"
#include "companions/connector/HookplaneSvrCon_Impl.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Transport.h"
#include "server/ConnectorRecord.h"
#include "server/HookplaneSvr_TLB.h"

#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <exception>
#include <signal.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

bool HasSwitch(const QStringList& args, const char* name)
{
    for (const QString& a : args)
        if (a.compare(QLatin1String(name), Qt::CaseInsensitive) == 0 ||
            (a.size() > 1 && a.mid(1).compare(QLatin1String(name).mid(1), Qt::CaseInsensitive) == 0 &&
             (a[0] == QLatin1Char('-') || a[0] == QLatin1Char('/'))))
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QUuid clsid = hookplane::kHpConApplicationClass;
    if (HasSwitch(args, "/regserver")) {
        automation::UnregisterClass(clsid);
        return hookplane::RegisterConnectorWhenMissing(QCoreApplication::applicationFilePath()) ? 0 : 1;
    }
    if (HasSwitch(args, "/unregserver")) {
        automation::UnregisterClass(clsid);
        return 0;
    }
    QApplication::setApplicationDisplayName(QStringLiteral("Tarnwell Hookplane Server Connector v2.0"));
    TConnectorForm1 form; // never shown

    if (::pipe(signalPipe) != 0)
        return 1;
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    ::signal(SIGTERM, OnSignal);
    ::signal(SIGINT, OnSignal);

    automation::Transport::Instance().SetAllReleasedHandler([] { QCoreApplication::quit(); });
    uint32_t cookie = 0;
    try {
        cookie = automation::RegisterClassObject(clsid, [] { return std::make_shared<hookplane::THpConApplication>(); });
    } catch (const std::exception& e) {
        // No endpoint to serve at (a refused runtime folder, a socket that cannot listen): said, not aborted.
        std::fprintf(stderr, "HookplaneSvrConnector: %s\n", e.what());
        return 1;
    }
    const int code = app.exec();
    automation::RevokeClassObject(cookie);
    hookplane::ReleaseSharedServer();
    return code;
}
