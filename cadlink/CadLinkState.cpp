/*
 * Holds the one state object of the CAD link and answers questions about it. Readers get it const
 * through CadLink(), while writing goes through CadLinkStateForSetup(), and both reach the same
 * object. The platform code selects the fixed settings codes and names, and together with the
 * settings it decides what is enabled or supported. The file search and the message helper build
 * on the same state and on the folders of the installation.
 */
#include "cadlink/CadLinkState.h"
#include "cadlink/CadLinkStateSetup.h"

#include "cadlink/CadVersionCodes.h"
#include "core/MessageText.h"
#include "core/shfolders.h"

#include <QCoreApplication>
#include <QFileInfo>

CadLinkState& CadLinkStateForSetup()
{
    // Built on the first call, so code that runs early still finds the defaults of every part.
    static CadLinkState state;
    return state;
}

const CadLinkState& CadLink()
{
    return CadLinkStateForSetup();
}

void ResetCadLinkState()
{
    // The assignment also replaces the held CAD objects and drops the state's share of the DDE
    // conversation.
    CadLinkStateForSetup() = CadLinkState();
}

void ForgetPickPrograms()
{
    CadPickState& p = CadLinkStateForSetup().pick;
    p.ElemPickLispSent = false;
    p.LispPointDefined = false;
    p.RectPickLispSent = false;
}

QString PlatformSettingsCode(int32_t code, int32_t version)
{
    switch (code) {
    case cadUstn7: return QStringLiteral("USTN7");
    // Only here does the version change the answer: code 2 gives "USTNXM" for cvUstnXm and "USTN"
    // for any other version.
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

bool IsPlatformEnabled(int32_t code)
{
    // Each code in the list stands between carriage returns, so the search includes them: in
    // "\r11\r21\r" code 11 is found, but code 1 is not.
    return CadLink().settings.EnabledPlatforms.contains(QLatin1Char('\r') + QString::number(code) + QLatin1Char('\r'));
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
    // The order is the priority, since the first existing file wins. For the program folder
    // C:/App/Bin the second candidate lies in C:/App/Hookplane.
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
    // The default text is decoded as UTF-8 because callers pass Polish letters in it; the key is
    // plain Latin-1.
    return FilledMessage(TranslateMsg(QString::fromLatin1(key), QString::fromUtf8(defaultText)), {CadLink().platform.CadName});
}
