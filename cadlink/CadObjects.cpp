#include "cadlink/CadObjects.h"

#include "cadlink/CadLink.h"
#include "cadlink/CadLinkUi.h"
#include "cadlink/CadSettings.h"
#include "cadlink/CadVersionCodes.h"
#include "cadlink/HookplaneHost.h"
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
    CadLinkState& s = CadLink();
    CadObject app = Try(progId);
    if (app.isEmpty() && s.hpGetComObjMode == 1 && MstnWindowExists())
        app = CreateOleObjectGuarded(progId);
    if (app.isEmpty())
        return {};
    try {
        if (s.CadType == cadUstn7) {
            if (Get(Get(app, QStringLiteral("MbeDgnInfo")), QLatin1String(fileCheck)).toString().isEmpty())
                return {};
        } else if (!Get(app, QLatin1String(fileCheck)).toBool()) {
            s.CadAppInterface = {};
            return {};
        }
    } catch (...) {
        LogCaught("MicroStationApplication: MbeDgnInfo");
        if (s.CadType == cadUstn8)
            s.CadAppInterface = {};
        return {};
    }
    return app;
}

CadObject AcadApplication()
{
    CadLinkState& s = CadLink();
    CadObject app = Try(QStringLiteral("AutoCad.Application"));
    const char* const brics[] = {"BricscadApp.AcadApplication", "BricscadApp.AcadApplication.2",
                                 "BricscadApp.AcadApplication.2.6", "BricscadApp.AcadApplication.12.0",
                                 "BricscadApp.AcadApplication.13.0"};
    for (const char* id : brics)
        if (app.isEmpty() && !(app = Try(QLatin1String(id))).isEmpty())
            s.CadName = QStringLiteral("Bricscad");
    if (app.isEmpty() && !(app = Try(QStringLiteral("ZwCAD+.Application"))).isEmpty())
        s.CadName = QStringLiteral("ZwCAD+");
    for (int n = 15; n <= 25 && app.isEmpty(); ++n)
        for (const char* tail : {"", ".1", ".2"})
            if (app.isEmpty())
                app = Try(QStringLiteral("AutoCAD.Application.%1%2").arg(n).arg(QLatin1String(tail)));
    if (app.isEmpty())
        return {};
    try {
        const QString name = Get(app, QStringLiteral("Name")).toString().toLower();
        if (name.contains(QLatin1String("bricscad")))
            s.CadName = QStringLiteral("Bricscad");
        // An LT that the set-up found without VBA (121) stays so at every later connection.
        if (name.contains(QLatin1String("autocad lt")) && s.CadVersion != cvAcadLtNoVba)
            s.CadVersion = cvAcadLt;
        if (name.contains(QLatin1String("zwcad+")))
            s.CadName = QStringLiteral("ZwCAD+");
        else if (name.contains(QLatin1String("zwcad")))
            s.CadName = QStringLiteral("ZwCAD");
    } catch (...) {
        LogCaught("AcadApplication: Name");
    }
    return app;
}

CadObject IcadApplication()
{
    CadLinkState& s = CadLink();
    CadObject app = Try(s.hpIcadClassString);
    if (app.isEmpty() && s.hpIcadClassString != QLatin1String("ICAD.Application"))
        app = Try(QStringLiteral("ICAD.Application"));
    struct Next {
        const char* progId;
        std::function<void()> found;
    };
    const Next next[] = {
        {"ZWCAD.Application", {}},
        {"ZwCAD+.Application", [&] { s.CadName = QStringLiteral("ZwCAD+"), s.CadType = cadAcad; }},
        {"ZWCAD.Application.2017", [&] { s.CadName = QStringLiteral("ZwCAD"); }},
        {"PCAD_AC_X.AcadApplication", [&] { s.CadName = QStringLiteral("Ares"); }},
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
            try {
                app = CreateOleObjectGuarded(id);
            } catch (...) {
                LogCaught("CorelApplication");
            }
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

// The raised-or-not form of a call whose answer is not needed.
bool Answers(const std::function<void()>& call)
{
    try {
        call();
        return true;
    } catch (...) {
        LogCaught("Answers");
        return false;
    }
}

} // namespace

CadObject GetActiveCadObject(const QString& progId)
{
    CadLinkState& s = CadLink();
    if (s.ServerSuppliedApp)
        return s.ServerCadApplication;
    const CadObject object(automation::GetActiveObject(progId));
    s.CadAppInterface = object;
    return object;
}

CadObject GetCadApplication()
{
    ::EnsureCadInit();
    CadLinkState& s = CadLink();
    switch (s.CadType) {
    case cadUstn7: return MicroStationApplication(QStringLiteral("MicroStation.Application"), "dgnFileName");
    case cadUstn8: return MicroStationApplication(QStringLiteral("MicroStationDGN.Application"), "HasActiveDesignFile");
    case cadAcad: return AcadApplication();
    case cadIcad: return IcadApplication();
    case cadTurbo: return GetActiveCadObject(QStringLiteral("TurboCAD.Application"));
    case cadDesign:
        return GetActiveCadObject(s.CadVersion == cvDesignCadExpress ? QStringLiteral("DesignCADExpress.Application")
                                                      : QStringLiteral("DesignCAD.Application"));
    case cadCorel: return CorelApplication();
    default: return {};
    }
}

int AcquireCadObjects()
{
    ::EnsureCadInit();
    CadLinkState& s = CadLink();
    if (!s.useaxauto || s.CadType == cadNone || s.CadType == cadOwn)
        return -1;
    CadObject app;
    try {
        app = GetCadApplication();
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Looking up the CAD application failed: %1").arg(QString::fromUtf8(e.what())));
        app = {};
    }
    if (app.isEmpty()) {
        if (s.NoCadDialogEnabled)
            ShowNoCadDialog();
        return 0;
    }

    const int32_t type = s.CadType;
    const bool acadLike = type == cadAcadR14 || type == cadAcad || type == cadIcad;
    const CadObject oldApp = s.CadApplication, oldDoc = s.CadDocument;
    // The probe on the previous application object, the sub-probe on the previous document.
    QString probe, subProbe;
    CadObject* subTarget = nullptr;
    switch (type) {
    case cadUstn7: probe = QStringLiteral("ActiveDocument"); break;
    case cadUstn8: probe = QStringLiteral("ActiveDesignFile"); break;
    case cadAcadR14:
    case cadAcad:
    case cadIcad: probe = QStringLiteral("ActiveDocument"), subProbe = QStringLiteral("Utility"), subTarget = &s.CadUtility; break;
    case cadTurbo: probe = QStringLiteral("ActiveDrawing"), subProbe = QStringLiteral("ActiveView"), subTarget = &s.CadActiveView; break;
    case cadDesign: probe = QStringLiteral("ActiveDocument"), subProbe = QStringLiteral("Entities"), subTarget = &s.CadModelSpace; break;
    default: probe = QStringLiteral("ActiveDocument"); break;
    }
    int answer = Answers([&] { Get(oldApp, probe); }) ? 1 : 2;
    if (answer == 1 && subTarget && !Answers([&] { *subTarget = Get(oldDoc, subProbe); }))
        answer = 3;

    s.CadApplication = app;
    try {
        switch (type) {
        case cadUstn8: s.CadDocument = Get(app, QStringLiteral("ActiveDesignFile")); break;
        case cadAcadR14:
        case cadAcad:
        case cadIcad:
            s.CadDocument = Get(app, QStringLiteral("ActiveDocument"));
            s.CadUtility = Get(s.CadDocument, QStringLiteral("Utility"));
            s.CadModelSpace = Get(s.CadDocument, QStringLiteral("ModelSpace"));
            break;
        case cadTurbo:
            s.CadDocument = Get(app, QStringLiteral("ActiveDrawing"));
            s.CadActiveView = Get(s.CadDocument, QStringLiteral("ActiveView"));
            break;
        case cadDesign:
            s.CadDocument = Get(app, QStringLiteral("ActiveDocument"));
            s.CadModelSpace = Get(s.CadDocument, QStringLiteral("Entities"));
            break;
        default: s.CadDocument = Get(app, QStringLiteral("ActiveDocument")); break;
        }
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Reading the CAD's document failed: %1").arg(QString::fromUtf8(e.what())));
        answer = -4;
    }

    if (acadLike) {
        QString name;
        try {
            name = Get(s.CadDocument, QStringLiteral("FullName")).toString();
        } catch (...) {
            LogCaught("AcquireCadObjects: FullName");
        }
        if (name.isEmpty() || name != s.LastDocumentName) {
            if (name != s.LastDocumentName) {
                s.LastDocumentName = name;
                if (answer == 1)
                    answer = 3;
            }
            s.ElemPickLispSent = false;
            s.LispPointDefined = false;
            s.RectPickLispSent = false;
        }
    }
    return answer;
}

void ShowNoCadDialog()
{
    if (LinkHost().ShowNoCadWindow())
        ::ShowCadSettings(CadLink().CadType == cadNone);
}

void ActivateCadWindow()
{
    ::EnsureCadInit();
    CadLinkState& s = CadLink();
    os::WindowHandle h = 0;
    QString c, t;
    int mode = 1;
    auto fromApp = [&](const std::function<void()>& work) {
        const CadLinkScope link;
        try {
            work();
        } catch (...) {
            LogCaught("ActivateCadWindow");
        }
    };
    switch (s.CadType) {
    case cadUstn7: c = QStringLiteral("MstnTop"); break;
    case cadUstn8:
        fromApp([&] {
            if (s.useaxauto)
                t = Get(s.CadApplication, QStringLiteral("Caption")).toString();
        });
        if (t.isEmpty())
            c = QStringLiteral("MstnTop");
        break;
    case cadAcad:
        fromApp([&] {
            if (!s.useaxauto)
                return;
            for (const char* member : {"Hwnd", "Hwnd32"})
                try {
                    h = os::WindowHandle(Get(s.CadApplication, QLatin1String(member)).toInt64());
                    return;
                } catch (...) {
                    LogCaught("ActivateCadWindow");
                }
            t = Get(s.CadApplication, QStringLiteral("Caption")).toString();
        });
        if (t.isEmpty())
            t = QStringLiteral("AutoCAD");
        break;
    case cadIcad:
        fromApp([&] {
            try {
                t = Get(s.CadApplication, QStringLiteral("Caption")).toString();
            } catch (...) {
                LogCaught("ActivateCadWindow: Caption");
                c = s.CadName == QLatin1String("ZwCAD") ? QStringLiteral("ZwCADApplicationWindow")
                                                       : QStringLiteral("IntelliCADApplicationWindow");
                h = os::FindWindowByClass(c);
                if (!h)
                    c = QStringLiteral("ICADApplicationWindow");
            }
        });
        break;
    case cadTurbo: t = QStringLiteral("TurboCAD"), mode = 0; break;
    case cadDesign: c = s.CadVersion == cvDesignCadExpress ? QStringLiteral("DesignCADExpress16") : QStringLiteral("DesignCAD3DMAX16"); break;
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
    CadLinkState& s = CadLink();
    if (s.LinkOpen) {
        if (s.hpDDEClientConv)
            s.hpDDEClientConv->Close();
        ::DisconnectCad();
    }
    s.CadDocument = {};
    s.CadUtility = {};
    s.CadModelSpace = {};
    s.CadApplication = {};
    s.ServerCadApplication = {};
    s.CadAppInterface = {};
}

} // namespace hookplane
