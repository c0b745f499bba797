#include "cadlink/CadLinkState.h"
#include "cadlink/CadConnectWrite.h"
#include "cadlink/CadLinkStateSetup.h"
#include "cadlink/CadLinkStateWrite.h"
#include "cadlink/CadSetupWrite.h"
#include "cadlink/drawing/DrawingCacheWrite.h"

#include "cadlink/CadVersionCodes.h"
#include "core/MessageText.h"
#include "core/shfolders.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

const int32_t kStartPlatforms[] = {1, 2, 12, 11, 21, 31, 41, 60};

QString EnabledText(std::span<const int32_t> codes)
{
    QString text = QStringLiteral("\r");
    for (int32_t code : codes)
        text += QString::number(code) + QLatin1Char('\r');
    return text;
}

} // namespace

CadLinkSettings::CadLinkSettings()
    : EnabledPlatforms(EnabledText(kStartPlatforms))
{
}

CadLinkState& CadLinkStateForSetup()
{
    static CadLinkState state;
    return state;
}

CadLinkConnection& WritableCadConnection()
{
    return CadLinkStateForSetup().connection;
}

CadLinkPlatform& WritableCadPlatform()
{
    return CadLinkStateForSetup().platform;
}

CadLinkFacts& WritableCadFacts()
{
    return CadLinkStateForSetup().facts;
}

CadDrawingCache& WritableDrawingCache()
{
    return CadLinkStateForSetup().drawing;
}

const CadLinkState& CadLink()
{
    return CadLinkStateForSetup();
}

void ResetCadLinkState()
{
    CadLinkStateForSetup() = CadLinkState();
}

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

void RequestVbaCheck()
{
    WritableCadFacts().VbaCheckRequested = true;
}

void DisableVbaMacros()
{
    CadLinkStateForSetup().settings.hpUseVbaMacro = false;
}

void ContinueAsUstn7()
{
    WritableCadConnection().LinkOpen = false;
    CadLinkPlatform& p = WritableCadPlatform();
    p.CadType = cadUstn7;
    p.CadVersion = 0;
}

void SetBlockFolder(const QString& folder)
{
    WritableDrawingCache().BlockFolder = folder;
}

void SetCommandPrefix(const QString& prefix)
{
    WritableCadFacts().CommandPrefix = prefix;
}

void ResetActiveAngle()
{
    WritableDrawingCache().ActiveAngle = 0;
}

void ForgetPickPrograms()
{
    CadPickState& p = CadLinkStateForSetup().pick;
    p.ElemPickLispSent = false;
    p.LispPointDefined = false;
    p.RectPickLispSent = false;
}

void SetCadModelSpace(const CadObject& modelSpace)
{
    WritableCadConnection().CadModelSpace = modelSpace;
}

QString PlatformSettingsCode(int32_t code, int32_t version)
{
    switch (code) {
    case cadUstn7: return QStringLiteral("USTN7");
    case cadUstn8: return version == cvUstnXm ? QStringLiteral("USTNXM") : QStringLiteral("USTN");
    case cadAcadR14:
    case cadAcad: return QStringLiteral("ACAD");
    case cadIcad: return QStringLiteral("ICAD");
    case cadTurbo: return QStringLiteral("TCAD");
    case cadDesign: return QStringLiteral("DCAD");
    case cadOwn: return QStringLiteral("VTCAD");
    case cadCorel: return QStringLiteral("CORD");
    default: return QString();
    }
}

QString PlatformName(int32_t code)
{
    switch (code) {
    case cadUstn7:
    case cadUstn8: return QStringLiteral("MicroStation");
    case cadAcadR14:
    case cadAcad: return QStringLiteral("AutoCAD");
    case cadIcad: return QStringLiteral("IntelliCAD");
    case cadTurbo: return QStringLiteral("TurboCAD");
    case cadDesign: return QStringLiteral("DesignCAD");
    case cadCorel: return QStringLiteral("Corel DRAW");
    default: return QStringLiteral("CAD");
    }
}

QString PlatformLongName(int32_t code)
{
    switch (code) {
    case cadUstn7: return QStringLiteral("MicroStation 95/V7/SE/J");
    case cadUstn8: return QStringLiteral("MicroStation V8/XM");
    case cadAcadR14: return QStringLiteral("AutoCAD R14");
    case cadAcad: return QStringLiteral("AutoCAD/BricsCAD");
    case cadIcad: return QStringLiteral("IntelliCAD");
    case cadTurbo: return QStringLiteral("TurboCAD");
    case cadDesign: return QStringLiteral("DesignCAD");
    case cadCorel: return QStringLiteral("Corel DRAW");
    default: return QStringLiteral("CAD");
    }
}

void BuildEnabledPlatforms(std::span<const int32_t> codes)
{
    CadLinkStateForSetup().settings.EnabledPlatforms = EnabledText(codes);
}

void BuildEnabledPlatforms(std::initializer_list<int32_t> codes)
{
    BuildEnabledPlatforms(std::span<const int32_t>(codes.begin(), codes.size()));
}

bool IsPlatformEnabled(int32_t code)
{
    return CadLink().settings.EnabledPlatforms.contains(QLatin1Char('\r') + QString::number(code) + QLatin1Char('\r'));
}

void ResetDrawParams()
{
    CadDrawingCache& d = WritableDrawingCache();
    d.CurrentColor = -3;
    d.CurrentWeight = -3;
    d.CurrentLineStyle.clear();
    d.CurrentLevel.clear();
    d.TextHeight = 0;
    d.TextWidth = 0;
    d.TextJustification = 25;
}

void RecordDrawingMode(bool on)
{
    WritableDrawingCache().DrawingMode = on;
}

void RecordCadLevel(const QString& name)
{
    WritableDrawingCache().CurrentLevel = name;
}

void RecordCadColor(int32_t color)
{
    WritableDrawingCache().CurrentColor = color;
}

void RecordCadWeight(int32_t weight)
{
    WritableDrawingCache().CurrentWeight = weight;
}

void RecordCadLineStyle(const QString& name)
{
    WritableDrawingCache().CurrentLineStyle = name;
}

bool CadSupportsRasterRotation()
{
    const int32_t t = CadLink().platform.CadType;
    return t == cadUstn8 || t == cadAcad || t == cadIcad;
}

QString FindHookplaneFile(const QString& name)
{
    return FindHookplaneFileBeside(QCoreApplication::applicationDirPath(), name);
}

QString FindHookplaneFileBeside(const QString& programFolder, const QString& name)
{
    QStringList candidates{programFolder + QLatin1Char('/') + name,
                           QFileInfo(programFolder).path() + QStringLiteral("/Hookplane/") + name};
    const QString common = SpecialFolderPath(CSIDL_PROGRAM_FILES_COMMONX86);
    if (!common.isEmpty())
        candidates << common + QStringLiteral("/Tarnwell Shared/Hookplane/") + name;
    for (const QString& path : candidates)
        if (QFileInfo(path).isFile())
            return path;
    return {};
}

QString WithCadName(const char* key, const char* defaultText)
{
    return FilledMessage(TranslateMsg(QString::fromLatin1(key), QString::fromUtf8(defaultText)), {CadLink().platform.CadName});
}
