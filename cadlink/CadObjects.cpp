#include "cadlink/CadObjects.h"
#include "cadlink/CadConnectWrite.h"

#include "cadlink/CadConnect.h"
#include "cadlink/CadLinkConnection.h"
#include "cadlink/CadLinkUi.h"
#include "cadlink/CadSettings.h"
#include "cadlink/CadVersionCodes.h"
#include "core/VtWindowsTools.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/RunningObjectTable.h"
#include "platform/dde/Dde.h"
#include "platform/os/DebugLog.h"
#include "platform/os/LogCaught.h"

#include <functional>

namespace hookplane {

using automation::Call;
using automation::Get;

namespace {

// The connection, which this module writes, beside the parts it reads.
struct Written {
    const CadLinkPlatform& platform;
    const CadLinkSettings& settings;
    CadLinkConnection& connection;
};

Written S()
{
    return {CadLink().platform, CadLink().settings, WritableCadConnection()};
}

// A try: the object, or empty when the call raised.
CadObject Try(const QString& progId)
{
    try {
        return GetActiveCadObject(progId);
    } catch (...) {
        LogCaught("GetActiveCadObject");
        return {};
    }
}

bool MstnWindowExists()
{
    return os::FindWindowByClass(QStringLiteral("MstnTop")) != 0;
}

CadObject MicroStationApplication(const QString& progId, const char* fileCheck)
{
    const Written s = S();
    CadObject app = Try(progId);
    if (app.isEmpty() && s.settings.hpGetComObjMode == 1 && MstnWindowExists())
        app = CreateOleObjectGuarded(progId);
    if (app.isEmpty())
        return {};
    try {
        if (s.platform.CadType == cadUstn7) {
            if (Get(Get(app, QStringLiteral("MbeDgnInfo")), QLatin1String(fileCheck)).toString().isEmpty())
                return {};
        } else if (!Get(app, QLatin1String(fileCheck)).toBool()) {
            s.connection.CadAppInterface = {};
            return {};
        }
    } catch (...) {
        LogCaught("MicroStationApplication: MbeDgnInfo");
        if (s.platform.CadType == cadUstn8)
            s.connection.CadAppInterface = {};
        return {};
    }
    return app;
}

CadObject AcadApplication()
{
    CadObject app = Try(QStringLiteral("AutoCad.Application"));
    const char* const brics[] = {"BricscadApp.AcadApplication", "BricscadApp.AcadApplication.2",
                                 "BricscadApp.AcadApplication.2.6", "BricscadApp.AcadApplication.12.0",
                                 "BricscadApp.AcadApplication.13.0"};
    for (const char* id : brics)
        if (app.isEmpty() && !(app = Try(QLatin1String(id))).isEmpty())
            SetCadName(QStringLiteral("Bricscad"));
    if (app.isEmpty() && !(app = Try(QStringLiteral("ZwCAD+.Application"))).isEmpty())
        SetCadName(QStringLiteral("ZwCAD+"));
    for (int n = 15; n <= 25 && app.isEmpty(); ++n)
        for (const char* tail : {"", ".1", ".2"})
            if (app.isEmpty())
                app = Try(QStringLiteral("AutoCAD.Application.%1%2").arg(n).arg(QLatin1String(tail)));
    if (app.isEmpty())
        return {};
    try {
        const QString name = Get(app, QStringLiteral("Name")).toString().toLower();
        if (name.contains(QLatin1String("bricscad")))
            SetCadName(QStringLiteral("Bricscad"));
        // An LT that the set-up found without VBA (121) stays so at every later connection.
        if (name.contains(QLatin1String("autocad lt")))
            TakeAcadLt();
        if (name.contains(QLatin1String("zwcad+")))
            SetCadName(QStringLiteral("ZwCAD+"));
        else if (name.contains(QLatin1String("zwcad")))
            SetCadName(QStringLiteral("ZwCAD"));
    } catch (...) {
        LogCaught("AcadApplication: Name");
    }
    return app;
}

CadObject IcadApplication()
{
    const Written s = S();
    CadObject app = Try(s.settings.hpIcadClassString);
    if (app.isEmpty() && s.settings.hpIcadClassString != QLatin1String("ICAD.Application"))
        app = Try(QStringLiteral("ICAD.Application"));
    struct Next {
        const char* progId;
        std::function<void()> found;
    };
    const Next next[] = {
        {"ZWCAD.Application", {}},
        {"ZwCAD+.Application", ContinueAsZwCadPlus},
        {"ZWCAD.Application.2017", [] { SetCadName(QStringLiteral("ZwCAD")); }},
        {"PCAD_AC_X.AcadApplication", [] { SetCadName(QStringLiteral("Ares")); }},
        {"Gcad.Application", {}},
        {"Gcad.Application.13", {}},
        {"Gcad.Application.15", {}},
        {"GStarCAD.Application", {}},
    };
    for (const Next& n : next)
        if (app.isEmpty() && !(app = Try(QLatin1String(n.progId))).isEmpty() && n.found)
            n.found();
    return app;
}

CadObject CorelApplication()
{
    struct Title {
        const char* title;
        const char* progId;
    };
    const Title titles[] = {
        {"Corel DESIGNER", "CorelDESIGNER.Application"},  {"CorelDRAW X5", "CorelDRAW.Application.15"},
        {"CorelDRAW X4", "CorelDRAW.Application.14"},     {"CorelDRAW X3", "CorelDRAW.Application.13"},
        {"CorelDRAW 12", "CorelDRAW.Application.12"},     {"CorelDRAW", "CorelDRAW.Application"},
    };
    QString progId;
    for (const Title& t : titles)
        if (FindWindowByTitle(QLatin1String(t.title), 0) != 0) {
            progId = QLatin1String(t.progId);
            break;
        }
    if (progId.isEmpty())
        return {};
    auto tryAndCreate = [](const QString& id) {
        CadObject app = Try(id);
        if (app.isEmpty()) {
            IgnoringFailure("CorelApplication", [&] { app = CreateOleObjectGuarded(id); });
        }
        return app;
    };
    CadObject app = tryAndCreate(progId);
    if (!app.isEmpty())
        return app;
    if (FindWindowByTitle(QStringLiteral("Corel DESIGNER"), 0) != 0)
        progId = QStringLiteral("CorelDESIGNER.Application");
    else if (FindWindowByTitle(QStringLiteral("CorelDRAW"), 0) != 0)
        progId = QStringLiteral("CorelDRAW.Application");
    return tryAndCreate(progId);
}

// Whether a previous object of the link still answers the member. One that the link did not hold is
// not asked; a call that raises is logged with what failed.
bool PreviousAnswers(const CadObject& previous, const char* object, const QString& member, const std::function<void()>& call)
{
    if (!previous.isObject())
        return false;
    try {
        call();
        return true;
    } catch (...) {
        DebugLog(QStringLiteral("AcquireCadObjects: %1 of the previous %2 failed: %3")
                     .arg(member, QLatin1String(object), CaughtErrorText()));
        return false;
    }
}

} // namespace

CadObject GetActiveCadObject(const QString& progId)
{
    const Written s = S();
    if (s.connection.ServerSuppliedApp)
        return s.connection.ServerCadApplication;
    const CadObject object(automation::GetActiveObject(progId));
    KeepCadAppInterface(object);
    return object;
}

CadObject GetCadApplication()
{
    const CadLinkState& s = CadLink();
    switch (s.platform.CadType) {
    case cadUstn7: return MicroStationApplication(QStringLiteral("MicroStation.Application"), "dgnFileName");
    case cadUstn8: return MicroStationApplication(QStringLiteral("MicroStationDGN.Application"), "HasActiveDesignFile");
    case cadAcad: return AcadApplication();
    case cadIcad: return IcadApplication();
    case cadTurbo: return GetActiveCadObject(QStringLiteral("TurboCAD.Application"));
    case cadDesign:
        return GetActiveCadObject(s.platform.CadVersion == cvDesignCadExpress ? QStringLiteral("DesignCADExpress.Application")
                                                      : QStringLiteral("DesignCAD.Application"));
    case cadCorel: return CorelApplication();
    default: return {};
    }
}

int AcquireCadObjects()
{
    const Written s = S();
    if (!s.settings.useaxauto || s.platform.CadType == cadNone || s.platform.CadType == cadOwn)
        return -1;
    CadObject app;
    try {
        app = GetCadApplication();
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Looking up the CAD application failed: %1").arg(QString::fromUtf8(e.what())));
        app = {};
    }
    if (app.isEmpty()) {
        if (s.connection.NoCadDialogEnabled)
            ShowNoCadDialog();
        return 0;
    }

    const int32_t type = s.platform.CadType;
    const bool acadLike = type == cadAcadR14 || type == cadAcad || type == cadIcad;
    const CadObject oldApp = s.connection.CadApplication, oldDoc = s.connection.CadDocument;
    // The probe on the previous application object, the sub-probe on the previous document.
    QString probe, subProbe;
    CadObject* subTarget = nullptr;
    switch (type) {
    case cadUstn7: probe = QStringLiteral("ActiveDocument"); break;
    case cadUstn8: probe = QStringLiteral("ActiveDesignFile"); break;
    case cadAcadR14:
    case cadAcad:
    case cadIcad: probe = QStringLiteral("ActiveDocument"), subProbe = QStringLiteral("Utility"), subTarget = &s.connection.CadUtility; break;
    case cadTurbo: probe = QStringLiteral("ActiveDrawing"), subProbe = QStringLiteral("ActiveView"), subTarget = &s.connection.CadActiveView; break;
    case cadDesign: probe = QStringLiteral("ActiveDocument"), subProbe = QStringLiteral("Entities"), subTarget = &s.connection.CadModelSpace; break;
    default: probe = QStringLiteral("ActiveDocument"); break;
    }
    int answer = PreviousAnswers(oldApp, "application", probe, [&] { Get(oldApp, probe); }) ? 1 : 2;
    if (answer == 1 && subTarget &&
        !PreviousAnswers(oldDoc, "document", subProbe, [&] { *subTarget = Get(oldDoc, subProbe); }))
        answer = 3;

    s.connection.CadApplication = app;
    try {
        switch (type) {
        case cadUstn8: s.connection.CadDocument = Get(app, QStringLiteral("ActiveDesignFile")); break;
        case cadAcadR14:
        case cadAcad:
        case cadIcad:
            s.connection.CadDocument = Get(app, QStringLiteral("ActiveDocument"));
            s.connection.CadUtility = Get(s.connection.CadDocument, QStringLiteral("Utility"));
            s.connection.CadModelSpace = Get(s.connection.CadDocument, QStringLiteral("ModelSpace"));
            break;
        case cadTurbo:
            s.connection.CadDocument = Get(app, QStringLiteral("ActiveDrawing"));
            s.connection.CadActiveView = Get(s.connection.CadDocument, QStringLiteral("ActiveView"));
            break;
        case cadDesign:
            s.connection.CadDocument = Get(app, QStringLiteral("ActiveDocument"));
            s.connection.CadModelSpace = Get(s.connection.CadDocument, QStringLiteral("Entities"));
            break;
        default: s.connection.CadDocument = Get(app, QStringLiteral("ActiveDocument")); break;
        }
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Reading the CAD's document failed: %1").arg(QString::fromUtf8(e.what())));
        answer = -4;
    }

    if (acadLike) {
        QString name;
        IgnoringFailure("AcquireCadObjects: FullName", [&] { name = Get(s.connection.CadDocument, QStringLiteral("FullName")).toString(); });
        if (name.isEmpty() || name != s.connection.LastDocumentName) {
            if (name != s.connection.LastDocumentName) {
                s.connection.LastDocumentName = name;
                if (answer == 1)
                    answer = 3;
            }
            ForgetPickPrograms();
        }
    }
    return answer;
}

void ShowNoCadDialog()
{
    CadLinkConnection& c = WritableCadConnection();
    if (c.CommandScopes > 0) {
        // The command's later connection attempts find the same: the person was told.
        if (c.NoCadToldInCommand) {
            DebugLog(QStringLiteral("No CAD runs: told once in this command"));
            return;
        }
        c.NoCadToldInCommand = true;
    }
    if (LinkHost().ShowNoCadWindow() && !CadLink().platform.BatchMode)
        LinkHost().ShowCadSettings(CadLink().platform.CadType == cadNone);
}

void ActivateCadWindow()
{
    ::EnsureCadInit();
    const CadLinkState& s = CadLink();
    os::WindowHandle h = 0;
    QString c, t;
    int mode = 1;
    auto fromApp = [&](const std::function<void()>& work) {
        const CadLinkScope link;
        IgnoringFailure("ActivateCadWindow", work);
    };
    switch (s.platform.CadType) {
    case cadUstn7: c = QStringLiteral("MstnTop"); break;
    case cadUstn8:
        fromApp([&] {
            if (s.settings.useaxauto)
                t = Get(s.connection.CadApplication, QStringLiteral("Caption")).toString();
        });
        if (t.isEmpty())
            c = QStringLiteral("MstnTop");
        break;
    case cadAcad:
        fromApp([&] {
            if (!s.settings.useaxauto)
                return;
            for (const char* member : {"Hwnd", "Hwnd32"})
                try {
                    h = os::WindowHandle(Get(s.connection.CadApplication, QLatin1String(member)).toInt64());
                    return;
                } catch (...) {
                    LogCaught("ActivateCadWindow");
                }
            t = Get(s.connection.CadApplication, QStringLiteral("Caption")).toString();
        });
        if (t.isEmpty())
            t = QStringLiteral("AutoCAD");
        break;
    case cadIcad:
        fromApp([&] {
            try {
                t = Get(s.connection.CadApplication, QStringLiteral("Caption")).toString();
            } catch (...) {
                LogCaught("ActivateCadWindow: Caption");
                c = s.platform.CadName == QLatin1String("ZwCAD") ? QStringLiteral("ZwCADApplicationWindow")
                                                       : QStringLiteral("IntelliCADApplicationWindow");
                h = os::FindWindowByClass(c);
                if (!h)
                    c = QStringLiteral("ICADApplicationWindow");
            }
        });
        break;
    case cadTurbo: t = QStringLiteral("TurboCAD"), mode = 0; break;
    case cadDesign: c = s.platform.CadVersion == cvDesignCadExpress ? QStringLiteral("DesignCADExpress16") : QStringLiteral("DesignCAD3DMAX16"); break;
    case cadCorel: t = QStringLiteral("Corel"), mode = 0; break;
    default: break;
    }
    if (!h && !c.isEmpty())
        h = os::FindWindowByClass(c);
    if (!h && !t.isEmpty()) {
        CadLinkUi& ui = LinkUi();
        const bool own = ui.HasMainWindow();
        const QString caption = ui.MainWindowTitle();
        if (own)
            ui.SetMainWindowTitle(QStringLiteral("..."));
        h = FindWindowByTitle(t, mode);
        if (own)
            ui.SetMainWindowTitle(caption);
    }
    if (!h)
        return;
    if (os::IsWindowVisible(h)) {
        os::BringWindowToTop(h);
    } else {
        os::ShowWindowNormal(h);
        os::PostWindowMessage(h, os::WM_USER, 0, 0);
    }
    os::SetForegroundWindow(h);
}

void ShutdownCadLink()
{
    const Written s = S();
    if (s.connection.LinkOpen) {
        if (s.connection.hpDDEClientConv)
            s.connection.hpDDEClientConv->Close();
        ::DisconnectCad();
    }
    s.connection.CadDocument = {};
    s.connection.CadUtility = {};
    s.connection.CadModelSpace = {};
    s.connection.CadApplication = {};
    s.connection.ServerCadApplication = {};
    s.connection.CadAppInterface = {};
}

void TakeServerCadApplication(const CadObject& object)
{
    CadLinkConnection& c = WritableCadConnection();
    c.CadAppInterface = object;
    c.ServerCadApplication = object;
    c.ServerSuppliedApp = true;
}

void KeepCadAppInterface(const CadObject& object)
{
    WritableCadConnection().CadAppInterface = object;
}

QString EntityKindName(const CadObject& entity, const QString& first, const QString& second, const char* operation)
{
    for (const QString& member : {first, second}) {
        try {
            return Get(entity, member).toString();
        } catch (...) {
            LogCaught(QLatin1String(operation) + QStringLiteral(": ") + member);
        }
    }
    return {};
}

} // namespace hookplane

void SetCadModelSpace(const CadObject& modelSpace)
{
    WritableCadConnection().CadModelSpace = modelSpace;
}

