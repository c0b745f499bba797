#include "cadlink/CadServerInCad.h"

#include "cadlink/CadConnect.h"
#include "cadlink/CadFamily.h"
#include "cadlink/CadLinkConnection.h"
#include "cadlink/CadLinkState.h"
#include "cadlink/CadLisp.h"
#include "cadlink/texts/CadTexts.h"
#include "core/MyUtls.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/DebugLog.h"
#include "platform/os/LogCaught.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace hookplane {

namespace {

const QString kServerProgId = QStringLiteral("HookplaneSvr.HpApplication");
const QString kCreated = QStringLiteral("(vl-load-com) (setq hpapp (vlax-create-object \"HookplaneSvr.HpApplication\")) ");

// A private server object created inside MicroStation.
CadObject ServerInMicroStation()
{
    return automation::Call(CadLink().connection.CadApplication, QStringLiteral("CreateObjectInMicroStation"), {Variant(kServerProgId)});
}

// The routine library reads its name and parameters without escapes, on every route.
bool Unquotable(const QString& text)
{
    return text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\\'));
}

} // namespace

QString ServerSelfTestLisp(int32_t cadVersion, int32_t cadType, const QString& testFile)
{
    return kCreated + QStringLiteral("(vlax-invoke-method hpapp 'Test (vlax-get-Acad-Object) %1 %2 ").arg(cadVersion).arg(cadType)
           + cadtext::LispString(testFile) + QStringLiteral(") (vlax-release-object hpapp)");
}

QString ServerRoutineLisp(int32_t cadVersion, int32_t cadType, const QString& base, const QString& funcName,
                          const QString& params)
{
    return kCreated + QStringLiteral("(vlax-invoke-method hpapp 'RunHpDllFunc (vlax-get-Acad-Object) %1 %2 ").arg(cadVersion).arg(cadType)
           + cadtext::LispString(base) + QLatin1Char(' ') + cadtext::LispString(funcName) + QLatin1Char(' ')
           + cadtext::LispString(params)
           + QStringLiteral(") (vlax-release-object hpapp)");
}

QString RoutineLibraryBase(const QString& libPath)
{
    const QFileInfo program(QCoreApplication::applicationFilePath());
    if (libPath.isEmpty())
        return program.absolutePath() + QLatin1Char('/') + program.completeBaseName() + QStringLiteral("Lib");
    if (!libPath.contains(QLatin1Char('/')) && !libPath.contains(QLatin1Char('\\')))
        return program.absolutePath() + QLatin1Char('/') + libPath;
    return libPath;
}

bool TestServerInCad()
{
    const CadLinkState& s = CadLink();
    const bool wasOpen = s.connection.LinkOpen;
    ::ConnectCad();
    const bool opened = !wasOpen && s.connection.LinkOpen;
    if (s.connection.ServerTestState == -1) {
        // The name's reservation goes: only the server inside the CAD makes the file.
        const QString test = UniqueTempFileName();
        QFile::remove(test);
        if (UstnByAutomation()) {
            try {
                const CadObject server = ServerInMicroStation();
                automation::Call(server, QStringLiteral("Test"),
                                 {s.connection.CadApplication, Variant(double(s.platform.CadVersion)), Variant(s.platform.CadType), Variant(test)});
            } catch (...) {
                LogCaught("TestServerInCad: Test");
            }
        } else if (s.platform.CadType == cadAcad || s.platform.CadType == cadIcad) {
            IgnoringFailure("TestServerInCad", [&] { RunLisp(ServerSelfTestLisp(s.platform.CadVersion, s.platform.CadType, test)); });
        }
        const bool runs = QFileInfo::exists(test);
        if (runs)
            QFile::remove(test);
        RecordServerInCad(runs);
        DebugLog(QStringLiteral("Serwer w CAD: %1").arg(s.connection.ServerTestState));
    }
    if (opened)
        ::DisconnectCad();
    return s.connection.ServerTestState == 1;
}

bool RunServerDllFunc(const QString& libPath, const QString& funcName, const QString& params)
{
    if (!TestServerInCad())
        return false;
    if (Unquotable(funcName) || Unquotable(params)) {
        DebugLog(QStringLiteral("Routine %1: a double quote or a backslash in the name or the parameters, not called").arg(funcName));
        return false;
    }
    const QString base = RoutineLibraryBase(libPath);
    if (!QFileInfo::exists(base + QStringLiteral("64.so"))) {
        DebugLog(QStringLiteral("Routine library %164.so not found").arg(base));
        return false;
    }
    const CadLinkState& s = CadLink();
    switch (s.platform.CadType) {
    case cadUstn8:
        try {
            const CadObject server = ServerInMicroStation();
            automation::Call(server, QStringLiteral("RunHpDllFunc"),
                             {s.connection.CadApplication, Variant(double(s.platform.CadVersion)), Variant(s.platform.CadType), Variant(base), Variant(funcName),
                              Variant(params)});
            return true;
        } catch (const std::exception& e) {
            DebugLog(QStringLiteral("Routine %1 failed: %2").arg(funcName, QString::fromLocal8Bit(e.what())));
            return false;
        } catch (...) {
            LogCaught("RunServerDllFunc");
            return false;
        }
    case cadAcad:
    case cadIcad:
        try {
            return RunLisp(ServerRoutineLisp(s.platform.CadVersion, s.platform.CadType, base, funcName, params)) == 1;
        } catch (...) {
            LogCaught("RunServerDllFunc");
            return false;
        }
    default: return false;
    }
}

} // namespace hookplane
