#include "cadlink/CadLinkState.h"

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

CadLinkState::CadLinkState()
    : EnabledPlatforms(EnabledText(kStartPlatforms))
{
}

CadLinkState& CadLink()
{
    static CadLinkState state;
    return state;
}

void ResetCadLinkState()
{
    CadLink() = CadLinkState();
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
    CadLink().EnabledPlatforms = EnabledText(codes);
}

void BuildEnabledPlatforms(std::initializer_list<int32_t> codes)
{
    BuildEnabledPlatforms(std::span<const int32_t>(codes.begin(), codes.size()));
}

bool IsPlatformEnabled(int32_t code)
{
    return CadLink().EnabledPlatforms.contains(QLatin1Char('\r') + QString::number(code) + QLatin1Char('\r'));
}

void ResetDrawParams()
{
    CadLinkState& s = CadLink();
    s.CurrentColor = -3;
    s.CurrentWeight = -3;
    s.CurrentLineStyle.clear();
    s.CurrentLevel.clear();
    s.TextHeight = 0;
    s.TextWidth = 0;
    s.TextJustification = 25;
}

bool CadSupportsRasterRotation()
{
    const int32_t t = CadLink().CadType;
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
    return TranslateMsg(QString::fromLatin1(key), QString::fromUtf8(defaultText)).replace(QStringLiteral("%s"), CadLink().CadName);
}
