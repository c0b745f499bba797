#include "cadlink/CadConnect.h"
#include "cadlink/CadSetup.h"
#include "cadlink/CadLinkStateSetup.h"
#include "cadlink/CadConnectWrite.h"

#include "cadlink/CadBackend.h"
#include "cadlink/CadFamily.h"
#include "cadlink/CadLinkConnection.h"
#include "cadlink/CadObjects.h"
#include "cadlink/CadSettings.h"
#include "cadlink/CadUstnMacro.h"
#include "cadlink/CadVersionCodes.h"
#include "cadlink/CadLinkUi.h"
#include "core/MessageText.h"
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

CadLinkConnection& WritableCadConnection()
{
    return CadLinkStateForSetup().connection;
}

CadLinkPlatform& WritableCadPlatform()
{
    return CadLinkStateForSetup().platform;
}

namespace hookplane {

namespace {

// The parts of the link's state that this module writes, beside the settings it reads.
struct Written {
    CadLinkPlatform& platform;
    const CadLinkSettings& settings;
    CadLinkConnection& connection;
};

Written S()
{
    return {WritableCadPlatform(), CadLink().settings, WritableCadConnection()};
}

const char* const kAcadDdeServices[] = {
    "AutoCAD LT.DDE",   "AutoCAD.DDE",      "AutoCAD.R13.DDE",  "AutoCAD.R14.DDE",  "AutoCAD.R15.DDE",
    "AutoCAD.R16.DDE",  "AutoCAD.R17.DDE",  "AutoCAD.R18.DDE",  "AutoCAD.R19.DDE",  "AutoCAD.R20.DDE",
    "AutoCAD.R21.DDE",  "AutoCAD.R22.DDE",  "AutoCAD.R23.DDE",  "AutoCAD.R24.DDE",  "AutoCAD.R25.DDE",
};

void OpenDdeLink()
{
    const Written s = S();
    DebugLog(QStringLiteral("DDE włączone"));
    if (s.connection.hpDDEClientConv)
        DebugLog(QStringLiteral("hpDDEClientConv powinien być nil a nie jest"));
    else
        s.connection.hpDDEClientConv = std::make_shared<dde::Conversation>();
    dde::Conversation& conv = *s.connection.hpDDEClientConv;
    if (s.platform.CadType == cadUstn7 || s.platform.CadType == cadUstn8) {
        s.connection.CadConnected = conv.Open(QStringLiteral("Ustn"), QStringLiteral("keyin"));
    } else if (s.platform.CadType == cadAcad) {
        s.connection.CadConnected = false;
        const int count = int(std::size(kAcadDdeServices));
        for (int n = 1; n <= count && !s.connection.CadConnected; ++n) {
            if (s.connection.DdeServiceIndex >= 1 && n != s.connection.DdeServiceIndex)
                continue;
            if (!conv.Open(QLatin1String(kAcadDdeServices[n - 1]), QStringLiteral("SYSTEM")))
                continue;
            s.connection.CadConnected = true;
            if (n == 1)
                TakeAcadLt();
            if (n >= 10)
                SetCommandPrefix(QString());
            s.connection.DdeServiceIndex = n;
        }
    }
    if (!s.connection.CadConnected) {
        if (s.connection.NoCadDialogEnabled)
            ShowNoCadDialog();
        DebugLog(QStringLiteral("Podłączenie do DDE nie powiodło się"));
    }
}

// The whole part of a version text read as a number; 0 when the read raised.
float WholeVersion(const char* member, int chars)
{
    try {
        const QString text = automation::Get(CadLink().connection.CadApplication, QLatin1String(member)).toString();
        return float(std::trunc(TextToFloat(chars > 0 ? text.left(chars) : text)));
    } catch (...) {
        LogCaught("WholeVersion");
        return 0;
    }
}

// The detection routines' "settings step".
void SettingsStep(bool ok)
{
    LoadCadSettings();
    if (ok) {
        SetComObjMode(1);
        SetAutomation(true);
    } else {
        SetAutomation(false);
    }
}

// ConnectCad with the no-CAD window off for the call.
void ConnectQuietly()
{
    const QuietNoCadWindow quiet;
    ::ConnectCad();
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
    const Written s = S();
    if (s.connection.ServerSuppliedApp) {
        // An entry handed out before gives an empty object: nothing to connect through.
        if (!s.connection.ServerCadApplication.toObject()) {
            DebugLog(QStringLiteral("Przekazany obiekt CAD jest pusty: brak połączenia"));
            MarkConnectionFailed();
            return;
        }
        s.connection.CadApplication = s.connection.ServerCadApplication;
        // The server's object is reached by automation: the objects are taken on that route.
        SetAutomation(true);
        const int c = AcquireCadObjects();
        s.connection.CadConnected = c > 0;
        if (!s.connection.CadConnected)
            s.connection.LinkOpen = false;
        return;
    }
    DebugLog(FilledMessage(QStringLiteral("Podłączanie do %s %s"), {s.platform.CadName, QString::number(s.platform.CadType)}));
    const int32_t t = s.platform.CadType;
    if (s.settings.useaxauto || t == cadIcad || t == cadTurbo || t == cadDesign || t == cadCorel) {
        DebugLog(QStringLiteral("OLE włączone"));
        const int c = AcquireCadObjects();
        s.connection.CadConnected = c > 0;
        if (c <= 0) {
            DebugLog(QStringLiteral("Podłączenie do OLE nie powiodło się"));
            s.connection.LinkOpen = false;
        }
        return;
    }
    OpenDdeLink();
}

void CloseLink()
{
    const Written s = S();
    if (s.settings.useaxauto) {
        s.connection.CadApplication = {};
        switch (s.platform.CadType) {
        case cadAcad:
        case cadIcad: s.connection.CadDocument = {}, s.connection.CadUtility = {}, s.connection.CadModelSpace = {}; break;
        case cadTurbo: s.connection.CadDocument = {}, s.connection.CadActiveView = {}; break;
        case cadDesign: s.connection.CadDocument = {}, s.connection.CadModelSpace = {}; break;
        default: break;
        }
    } else if (s.connection.hpDDEClientConv) {
        IgnoringFailure("CloseLink", [&] { s.connection.hpDDEClientConv->Close(); });
        s.connection.hpDDEClientConv.reset();
    }
}

int InitCad()
{
    const Written s = S();
    DebugLog(QStringLiteral("Inicjalizacja Hookplane"));
    LoadCadSettings();
    ForgetPickPrograms();
    s.connection.ServerTestState = -1;
    if (s.platform.CadType == cadNone) {
        if (s.settings.hpAutoDetectPlatform) {
            DebugLog(QStringLiteral("Rozpoczynam wykrywanie CADa"));
            s.connection.DetectionRunning = true;
            const bool found = LinkHost().DetectCadPlatform();
            s.connection.DetectionRunning = false;
            if (!found) {
                s.connection.CadConnected = false;
                DebugLog(QStringLiteral("Nie rozpoznano CADa"));
                s.platform.CadName = QStringLiteral("CAD");
                if (s.connection.NoCadDialogEnabled)
                    ShowNoCadDialog();
                s.platform.CadName = PlatformName(s.platform.CadType);
                return 0;
            }
            SetUseAutoSettings(false);
            if (s.connection.LinkOpen)
                return 0;
        } else {
            DebugLog(QStringLiteral("Okno wyboru CADa"));
            LinkHost().ShowSelectPlatform();
        }
        if (s.platform.CadType == cadNone)
            return 0;
    }
    s.platform.CadName = PlatformName(s.platform.CadType);
    s.connection.CadNotRespondingText = FilledMessage(TranslateMsg(QStringLiteral("HookplaneNotResponding"),
                                                                   QStringLiteral("Program %s nie odpowiedział.")),
                                                      {PlatformName(s.platform.CadType)});
    DebugLog(FilledMessage(QStringLiteral("Początkowe podłączanie do %s %s"),
                           {s.platform.CadName, QString::number(s.platform.CadType)}));
    if (s.settings.hpUseAutoSettings)
        DebugLog(QStringLiteral("Włączony tryb Auto"));
    // The set-up may try several routes: a CAD that none of them reaches is told once, at the end.
    const bool noCadDialog = s.connection.NoCadDialogEnabled;
    int r = 0;
    {
        const QuietNoCadWindow quiet;
        r = SetUpPlatform();
    }
    const bool connected = r == 1 && s.connection.CadConnected;
    DebugLog(connected ? QStringLiteral("Początkowe podłączanie CAD zakończono sukcesem")
                       : QStringLiteral("Początkowe podłączanie CAD zakończono niepowodzeniem"));
    if (!connected && noCadDialog)
        ShowNoCadDialog();
    return r;
}

namespace {

// The version number as the platform answers it; -100 where it has none.
float ReadCadVersion()
{
    const CadLinkState& s = CadLink();
    switch (s.platform.CadType) {
    case cadUstn7:
    case cadUstn8: {
        const CadLinkScope link;
        QString text;
        if (UstnByAutomation()) {
            IgnoringFailure("GetCadVersion: Version", [&] { text = automation::Get(s.connection.CadApplication, QStringLiteral("Version")).toString(); });
        } else {
            text = UstnVersionTextByMacro();
        }
        return UstnVersionNumber(text);
    }
    case cadAcad:
    case cadIcad: {
        if (!s.settings.useaxauto)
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

} // namespace

float GetCadVersion()
{
    const float version = GuardedCadCall("GetCadVersion", 0.0f, ReadCadVersion);
    RecordCadVersionNumber(version);
    return version;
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
    WritableCadPlatform().CadType = k.type;
    SetAutomation(true);
    return true;
}

// The version by a new object, then the settings step; the version is taken either way.
bool AttachByCreate(const UstnKind& k, const UstnLog& log)
{
    log.TryCreate(k);
    const bool ok = TryGuarded(k.progId);
    if (!ok)
        log.CreateFailed(k);
    WritableCadPlatform().CadType = k.type;
    SettingsStep(ok);
    return true;
}

// MicroStation XM, whose object is new and whose version is fixed.
void TakeXm()
{
    const Written s = S();
    s.platform.CadType = cadUstn8;
    s.platform.CadVersion = cvUstnXm;
    LoadCadSettings();
    SetComObjMode(1);
    SetAutomation(true);
}

// DDE to MicroStation as `first`: the version it reads tells whether it is `first`; if not, `other` when
// asked for (its running object, else a new one). Nothing when DDE does not connect.
std::optional<bool> DetectByDde(const UstnKind& first, const UstnKind& other, bool alsoOther, int32_t remembered,
                                const UstnLog& log)
{
    const Written s = S();
    DebugLog(QStringLiteral("Próbuję ") + log.Word("DDE") + QStringLiteral(" dla ustn"));
    SetAutomation(false);
    s.platform.CadType = first.type;
    ConnectQuietly();
    if (!s.connection.CadConnected) {
        log.Dde(" dla ustn nie powiodło się");
        return std::nullopt;
    }
    log.Dde(" powiodło się, sprawdzam wersję ustn");
    const bool isV8 = hookplane::GetCadVersion() >= kUstnV8Version;
    ::DisconnectCad();
    if (isV8 == (first.type == cadUstn8))
        return AttachByCreate(first, log);
    if (!alsoOther) {
        s.platform.CadType = remembered;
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
    const Written s = S();
    if (os::FindWindowByClass(QStringLiteral("MstnTop")) == 0)
        return false;
    const UstnLog log{false};
    log.TryOle(kUstnV8);
    if (AttachRunning(kUstnV8))
        return true;
    log.GetObjFailed(kUstnV8);
    const int32_t remembered = s.platform.CadType;
    if (const std::optional<bool> found = DetectByDde(kUstnV8, kUstnV7, alsoV7, remembered, log))
        return *found;
    log.TryCreate(kUstnV8, " (XM)");
    try {
        s.connection.CadAppInterface = CadObject(automation::CreateObject(QLatin1String(kUstnV8.progId)));
    } catch (...) {
        log.CreateFailed(kUstnV8, " (XM)");
        s.platform.CadType = remembered;
        return false;
    }
    TakeXm();
    return true;
}

bool DetectUstnV7First(bool alsoV8)
{
    const Written s = S();
    if (os::FindWindowByClass(QStringLiteral("MstnTop")) == 0)
        return false;
    const UstnLog log{true};
    log.TryOle(kUstnV7);
    if (AttachRunning(kUstnV7)) {
        if (alsoV8) {
            if (hookplane::GetCadVersion() >= kUstnV8Version) {
                s.platform.CadType = cadUstn8;
                return DetectUstnV8First(false);
            }
            return true;
        }
    } else {
        log.GetObjFailed(kUstnV7);
    }
    const int32_t remembered = s.platform.CadType;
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
    s.platform.CadType = remembered;
    return false;
}

void ChooseCadPlatform(int32_t type)
{
    WritableCadPlatform().CadType = type;
}

void IdentifyCadVersion(int32_t code)
{
    WritableCadPlatform().CadVersion = code;
}

void RecordCadVersionNumber(float version)
{
    WritableCadPlatform().CadVersionNumber = version;
}

void TakeAcadLt()
{
    CadLinkPlatform& p = WritableCadPlatform();
    if (p.CadVersion != cvAcadLtNoVba)
        p.CadVersion = cvAcadLt;
}

void ContinueAsZwCadPlus()
{
    CadLinkPlatform& p = WritableCadPlatform();
    p.CadName = QStringLiteral("ZwCAD+");
    p.CadType = cadAcad;
}

void MarkLinkOpen()
{
    WritableCadConnection().LinkOpen = true;
}

void MarkLinkClosed()
{
    WritableCadConnection().LinkOpen = false;
}

void MarkCadConnected(bool connected)
{
    WritableCadConnection().CadConnected = connected;
}

void MarkConnectionFailed()
{
    CadLinkConnection& c = WritableCadConnection();
    c.CadConnected = false;
    c.LinkOpen = false;
}

void ClearDeferredCadInit()
{
    WritableCadConnection().InitPending = false;
}

void RecordServerInCad(bool runs)
{
    WritableCadConnection().ServerTestState = runs ? 1 : 0;
}

void EnableNoCadWindow(bool on)
{
    WritableCadConnection().NoCadDialogEnabled = on;
}

QuietNoCadWindow::QuietNoCadWindow()
    : enabled_(CadLink().connection.NoCadDialogEnabled)
{
    EnableNoCadWindow(false);
}

QuietNoCadWindow::~QuietNoCadWindow()
{
    EnableNoCadWindow(enabled_);
}

void EnterCommandScope()
{
    CadLinkConnection& c = WritableCadConnection();
    if (c.CommandScopes++ == 0)
        c.NoCadToldInCommand = false;
}

void LeaveCommandScope()
{
    --WritableCadConnection().CommandScopes;
}

} // namespace hookplane

// --- The platform and the connection as the link's callers change them ---

void SetCadName(const QString& name)
{
    WritableCadPlatform().CadName = name;
}

void SelectCadPlatform(int32_t type, int32_t version)
{
    CadLinkPlatform& p = WritableCadPlatform();
    p.CadType = type;
    p.CadVersion = version;
}

void ForgetCadVersion()
{
    WritableCadPlatform().CadVersion = 0;
}

void EnterBatchMode(const QString& cadName)
{
    CadLinkPlatform& p = WritableCadPlatform();
    p.CadType = cadNone;
    p.BatchMode = true;
    p.CadName = cadName;
}

void DeferCadInit()
{
    WritableCadConnection().InitPending = true;
}

void ContinueAsUstn7()
{
    WritableCadConnection().LinkOpen = false;
    CadLinkPlatform& p = WritableCadPlatform();
    p.CadType = cadUstn7;
    p.CadVersion = 0;
}
