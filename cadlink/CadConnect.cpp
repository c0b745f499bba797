#include "cadlink/CadConnect.h"

#include "cadlink/CadLink.h"
#include "cadlink/CadObjects.h"
#include "cadlink/CadSettings.h"
#include "cadlink/CadUstnMacro.h"
#include "cadlink/CadVersionCodes.h"
#include "cadlink/HookplaneHost.h"
#include "cadlink/CadLinkUi.h"
#include "core/_Funkcje.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"
#include "platform/dde/Dde.h"
#include "platform/os/DebugLog.h"
#include "platform/os/LogCaught.h"
#include "platform/os/WindowDirectory.h"

#include <cmath>
#include <iterator>
#include <optional>

namespace hookplane {

namespace {

const char* const kAcadDdeServices[] = {
    "AutoCAD LT.DDE",   "AutoCAD.DDE",      "AutoCAD.R13.DDE",  "AutoCAD.R14.DDE",  "AutoCAD.R15.DDE",
    "AutoCAD.R16.DDE",  "AutoCAD.R17.DDE",  "AutoCAD.R18.DDE",  "AutoCAD.R19.DDE",  "AutoCAD.R20.DDE",
    "AutoCAD.R21.DDE",  "AutoCAD.R22.DDE",  "AutoCAD.R23.DDE",  "AutoCAD.R24.DDE",  "AutoCAD.R25.DDE",
};

void OpenDdeLink()
{
    CadLinkState& s = CadLink();
    DebugLog(QStringLiteral("DDE włączone"));
    if (s.hpDDEClientConv)
        DebugLog(QStringLiteral("hpDDEClientConv powinien być nil a nie jest"));
    else
        s.hpDDEClientConv = std::make_shared<dde::Conversation>();
    dde::Conversation& conv = *s.hpDDEClientConv;
    if (s.CadType == cadUstn7 || s.CadType == cadUstn8) {
        s.CadConnected = conv.Open(QStringLiteral("Ustn"), QStringLiteral("keyin"));
    } else if (s.CadType == cadAcad) {
        s.CadConnected = false;
        const int count = int(std::size(kAcadDdeServices));
        for (int n = 1; n <= count && !s.CadConnected; ++n) {
            if (s.DdeServiceIndex >= 1 && n != s.DdeServiceIndex)
                continue;
            if (!conv.Open(QLatin1String(kAcadDdeServices[n - 1]), QStringLiteral("SYSTEM")))
                continue;
            s.CadConnected = true;
            if (n == 1 && s.CadVersion != cvAcadLtNoVba)
                s.CadVersion = cvAcadLt;
            if (n >= 10)
                s.CommandPrefix.clear();
            s.DdeServiceIndex = n;
        }
    }
    if (!s.CadConnected) {
        if (s.NoCadDialogEnabled)
            ShowNoCadDialog();
        DebugLog(QStringLiteral("Podłączenie do DDE nie powiodło się"));
    }
}

// The whole part of a version text read as a number; 0 when the read raised.
float WholeVersion(const char* member, int chars)
{
    try {
        const QString text = automation::Get(CadLink().CadApplication, QLatin1String(member)).toString();
        return float(std::trunc(TextToFloat(chars > 0 ? text.left(chars) : text)));
    } catch (...) {
        LogCaught("WholeVersion");
        return 0;
    }
}

// The detection routines' "settings step".
void SettingsStep(bool ok)
{
    CadLinkState& s = CadLink();
    LoadCadSettings();
    if (ok) {
        s.hpGetComObjMode = 1;
        s.useaxauto = true;
    } else {
        s.useaxauto = false;
    }
}

// ConnectCad with the no-CAD window off for the call.
void ConnectQuietly()
{
    CadLinkState& s = CadLink();
    const bool enabled = s.NoCadDialogEnabled;
    s.NoCadDialogEnabled = false;
    ::ConnectCad();
    s.NoCadDialogEnabled = enabled;
}

bool TryRunning(const char* progId)
{
    try {
        GetActiveCadObject(QLatin1String(progId));
        return true;
    } catch (...) {
        LogCaught("TryRunning");
        return false;
    }
}

bool TryGuarded(const char* progId)
{
    try {
        CreateOleObjectGuarded(QLatin1String(progId));
        return true;
    } catch (...) {
        LogCaught("TryGuarded");
        return false;
    }
}

} // namespace

void OpenLink()
{
    CadLinkState& s = CadLink();
    if (s.ServerSuppliedApp) {
        // An entry handed out before gives an empty object: nothing to connect through.
        if (!s.ServerCadApplication.toObject()) {
            DebugLog(QStringLiteral("Przekazany obiekt CAD jest pusty: brak połączenia"));
            s.CadConnected = false;
            s.LinkOpen = false;
            return;
        }
        s.CadApplication = s.ServerCadApplication;
        // The server's object is reached by automation: the objects are taken on that route.
        s.useaxauto = true;
        const int c = AcquireCadObjects();
        s.CadConnected = c > 0;
        if (!s.CadConnected)
            s.LinkOpen = false;
        return;
    }
    DebugLog(QStringLiteral("Podłączanie do %1 %2").arg(s.CadName).arg(s.CadType));
    const int32_t t = s.CadType;
    if (s.useaxauto || t == cadIcad || t == cadTurbo || t == cadDesign || t == cadCorel) {
        DebugLog(QStringLiteral("OLE włączone"));
        const int c = AcquireCadObjects();
        s.CadConnected = c > 0;
        if (c <= 0) {
            DebugLog(QStringLiteral("Podłączenie do OLE nie powiodło się"));
            s.LinkOpen = false;
        }
        return;
    }
    OpenDdeLink();
}

void CloseLink()
{
    CadLinkState& s = CadLink();
    if (s.useaxauto) {
        s.CadApplication = {};
        switch (s.CadType) {
        case cadAcad:
        case cadIcad: s.CadDocument = {}, s.CadUtility = {}, s.CadModelSpace = {}; break;
        case cadTurbo: s.CadDocument = {}, s.CadActiveView = {}; break;
        case cadDesign: s.CadDocument = {}, s.CadModelSpace = {}; break;
        default: break;
        }
    } else if (s.hpDDEClientConv) {
        try {
            s.hpDDEClientConv->Close();
        } catch (...) {
            LogCaught("CloseLink");
        }
        s.hpDDEClientConv.reset();
    }
}

int InitCad()
{
    CadLinkState& s = CadLink();
    DebugLog(QStringLiteral("Inicjalizacja Hookplane"));
    LoadCadSettings();
    s.ElemPickLispSent = false;
    s.LispPointDefined = false;
    s.RectPickLispSent = false;
    s.ServerTestState = -1;
    if (s.CadType == cadNone) {
        if (s.hpAutoDetectPlatform) {
            DebugLog(QStringLiteral("Rozpoczynam wykrywanie CADa"));
            s.DetectionRunning = true;
            const bool found = LinkHost().DetectCadPlatform();
            s.DetectionRunning = false;
            if (!found) {
                s.CadConnected = false;
                DebugLog(QStringLiteral("Nie rozpoznano CADa"));
                s.CadName = QStringLiteral("CAD");
                if (s.NoCadDialogEnabled)
                    ShowNoCadDialog();
                s.CadName = PlatformName(s.CadType);
                return 0;
            }
            s.hpUseAutoSettings = false;
            if (s.LinkOpen)
                return 0;
        } else {
            DebugLog(QStringLiteral("Okno wyboru CADa"));
            LinkHost().ShowSelectPlatform();
        }
        if (s.CadType == cadNone)
            return 0;
    }
    s.CadName = PlatformName(s.CadType);
    s.CadNotRespondingText = TranslateMsg(QStringLiteral("HookplaneNotResponding"), QStringLiteral("Program %s nie odpowiedział."))
                                 .replace(QStringLiteral("%s"), PlatformName(s.CadType));
    DebugLog(QStringLiteral("Początkowe podłączanie do %1 %2").arg(s.CadName).arg(s.CadType));
    if (s.hpUseAutoSettings)
        DebugLog(QStringLiteral("Włączony tryb Auto"));
    // The set-up may try several routes: a CAD that none of them reaches is told once, at the end.
    const bool noCadDialog = s.NoCadDialogEnabled;
    int r = 0;
    {
        const struct Quiet {
            CadLinkState& s;
            bool enabled;
            ~Quiet() { s.NoCadDialogEnabled = enabled; }
        } quiet{s, noCadDialog};
        s.NoCadDialogEnabled = false;
        r = SetUpPlatform();
    }
    const bool connected = r == 1 && s.CadConnected;
    DebugLog(connected ? QStringLiteral("Początkowe podłączanie CAD zakończono sukcesem")
                       : QStringLiteral("Początkowe podłączanie CAD zakończono niepowodzeniem"));
    if (!connected && noCadDialog)
        ShowNoCadDialog();
    return r;
}

float GetCadVersion()
{
    CadLinkState& s = CadLink();
    switch (s.CadType) {
    case cadUstn7:
    case cadUstn8: {
        const CadLinkScope link;
        QString text;
        if (s.useaxauto && s.CadType == cadUstn8) {
            try {
                text = automation::Get(s.CadApplication, QStringLiteral("Version")).toString();
            } catch (...) {
                LogCaught("GetCadVersion: Version");
            }
        } else {
            text = UstnVersionTextByMacro();
        }
        return UstnVersionNumber(text);
    }
    case cadAcad:
    case cadIcad: {
        if (!s.useaxauto)
            return -100;
        const CadLinkScope link;
        return WholeVersion("version", 2);
    }
    case cadTurbo: {
        const CadLinkScope link;
        return WholeVersion("version", 0);
    }
    case cadDesign: {
        const CadLinkScope link;
        return WholeVersion("ProgramVersion", 0);
    }
    default: return -100;
    }
}

namespace {

// One MicroStation version as detection names it.
struct UstnKind {
    const char* progId;
    int32_t type;
    const char* name;
};
const UstnKind kUstnV7{"MicroStation.Application", cadUstn7, "v7"};
const UstnKind kUstnV8{"MicroStationDGN.Application", cadUstn8, "v8"};

// The detection's log lines: the V7-first order writes "OLE", "GetObj" and "DDE", the V8-first order the
// same words in lower case.
struct UstnLog {
    bool upper;
    QString Word(const char* word) const
    {
        const QString w = QLatin1String(word);
        return upper ? w : w.toLower();
    }
    void TryOle(const UstnKind& k) const { DebugLog(QStringLiteral("Próbuję %1 dla Ustn %2").arg(Word("OLE"), QLatin1String(k.name))); }
    void GetObjFailed(const UstnKind& k) const
    {
        DebugLog(QStringLiteral("%1 dla Ustn %2 nie powiodło się").arg(Word("GetObj"), QLatin1String(k.name)));
    }
    void TryCreate(const UstnKind& k, const char* suffix = "") const
    {
        DebugLog(QStringLiteral("Próbuję jeszcze raz %1 z użyciem CreateOleObject dla ustn %2%3")
                     .arg(Word("OLE"), QLatin1String(k.name), QLatin1String(suffix)));
    }
    void CreateFailed(const UstnKind& k, const char* suffix = "") const
    {
        DebugLog(QStringLiteral("%1 z użyciem CreateOleObject dla ustn %2%3 nie powiodło się")
                     .arg(Word("OLE"), QLatin1String(k.name), QLatin1String(suffix)));
    }
    void Dde(const char* what) const { DebugLog(Word("DDE") + QString::fromUtf8(what)); }
};

// The running object of the version, by automation.
bool AttachRunning(const UstnKind& k)
{
    if (!TryRunning(k.progId))
        return false;
    CadLink().CadType = k.type;
    CadLink().useaxauto = true;
    return true;
}

// The version by a new object, then the settings step; the version is taken either way.
bool AttachByCreate(const UstnKind& k, const UstnLog& log)
{
    log.TryCreate(k);
    const bool ok = TryGuarded(k.progId);
    if (!ok)
        log.CreateFailed(k);
    CadLink().CadType = k.type;
    SettingsStep(ok);
    return true;
}

// MicroStation XM, whose object is new and whose version is fixed.
void TakeXm()
{
    CadLinkState& s = CadLink();
    s.CadType = cadUstn8;
    s.CadVersion = cvUstnXm;
    LoadCadSettings();
    s.hpGetComObjMode = 1;
    s.useaxauto = true;
}

// DDE to MicroStation as `first`: the version it reads tells whether it is `first`; if not, `other` when
// asked for (its running object, else a new one). Nothing when DDE does not connect.
std::optional<bool> DetectByDde(const UstnKind& first, const UstnKind& other, bool alsoOther, int32_t remembered,
                                const UstnLog& log)
{
    CadLinkState& s = CadLink();
    DebugLog(QStringLiteral("Próbuję ") + log.Word("DDE") + QStringLiteral(" dla ustn"));
    s.useaxauto = false;
    s.CadType = first.type;
    ConnectQuietly();
    if (!s.CadConnected) {
        log.Dde(" dla ustn nie powiodło się");
        return std::nullopt;
    }
    log.Dde(" powiodło się, sprawdzam wersję ustn");
    const bool isV8 = ::GetCadVersion() >= kUstnV8Version;
    ::DisconnectCad();
    if (isV8 == (first.type == cadUstn8))
        return AttachByCreate(first, log);
    if (!alsoOther) {
        s.CadType = remembered;
        return false;
    }
    log.TryOle(other);
    if (AttachRunning(other))
        return true;
    log.GetObjFailed(other);
    return AttachByCreate(other, log);
}

} // namespace

bool DetectUstnV8First(bool alsoV7)
{
    CadLinkState& s = CadLink();
    if (os::FindWindowByClass(QStringLiteral("MstnTop")) == 0)
        return false;
    const UstnLog log{false};
    log.TryOle(kUstnV8);
    if (AttachRunning(kUstnV8))
        return true;
    log.GetObjFailed(kUstnV8);
    const int32_t remembered = s.CadType;
    if (const std::optional<bool> found = DetectByDde(kUstnV8, kUstnV7, alsoV7, remembered, log))
        return *found;
    log.TryCreate(kUstnV8, " (XM)");
    try {
        s.CadAppInterface = CadObject(automation::CreateObject(QLatin1String(kUstnV8.progId)));
    } catch (...) {
        log.CreateFailed(kUstnV8, " (XM)");
        s.CadType = remembered;
        return false;
    }
    TakeXm();
    return true;
}

bool DetectUstnV7First(bool alsoV8)
{
    CadLinkState& s = CadLink();
    if (os::FindWindowByClass(QStringLiteral("MstnTop")) == 0)
        return false;
    const UstnLog log{true};
    log.TryOle(kUstnV7);
    if (AttachRunning(kUstnV7)) {
        if (alsoV8) {
            if (::GetCadVersion() >= kUstnV8Version) {
                s.CadType = cadUstn8;
                return DetectUstnV8First(false);
            }
            return true;
        }
    } else {
        log.GetObjFailed(kUstnV7);
    }
    const int32_t remembered = s.CadType;
    if (const std::optional<bool> found = DetectByDde(kUstnV7, kUstnV8, alsoV8, remembered, log))
        return *found;
    if (alsoV8) {
        log.TryCreate(kUstnV8, " (XM)");
        if (TryGuarded(kUstnV8.progId)) {
            TakeXm();
            return true;
        }
        log.CreateFailed(kUstnV8, " (XM)");
    }
    s.CadType = remembered;
    return false;
}

} // namespace hookplane
