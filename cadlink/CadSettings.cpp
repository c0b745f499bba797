/*
 * Moves the link's settings between the shared link state and the registry, and creates automation
 * objects under a marker kept per ProgID. Loading starts from built-in defaults and lets
 * HKEY_LOCAL_MACHINE, then HKEY_CURRENT_USER, overwrite them; saving writes the values in memory
 * to both roots. Values that depend on the platform sit in a subkey built from the current type
 * and version, so the platform has to be identified before a load or a save. The small setters
 * change the same state in memory and leave the registry alone. Object creation consults
 * hpUseAutoSettings from that state to decide whether a marker left by an earlier attempt may stop
 * it.
 */
#include "cadlink/CadSettings.h"

#include "cadlink/CadLinkStateSetup.h"
#include "cadlink/CadSettingsWrite.h"

#include "cadlink/CadObjects.h"
#include "cadlink/CadVersionCodes.h"
#include "cadlink/CadLinkUi.h"
#include "core/VtWindowsTools.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/os/DebugLog.h"
#include "platform/os/LogCaught.h"

#include <optional>

namespace {

const int32_t kStartPlatforms[] = {1, 2, 12, 11, 21, 31, 41, 60};

// The codes 1 and 12 give "\r1\r12\r". With a CR on both sides of each number, a search for
// "\r1\r" finds platform 1 without hitting 11 or 12. An empty list gives a single CR.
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

namespace {

const QString kRoot = QStringLiteral("SOFTWARE\\Velt\\");
const QString kGuardKey = QStringLiteral("SOFTWARE\\Velt\\Hookplane\\coLog");
// Entry n is the default of the registry value hpPlatform(n+1), so hpPlatform3 falls back to 21.
constexpr int32_t kDefaultPlatforms[8] = {2, 1, 21, 12, 11, 41, 31, 60};
// The order is the precedence: the load loops let a later root overwrite an earlier one, so
// swapping the two would make the machine's values beat the user's.
constexpr os::RegRoot kRoots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};

// kRoot already ends in a backslash, so sub must come without a leading one.
QString SubKey(const QString& sub)
{
    return kRoot + (sub.isEmpty() ? QStringLiteral("Hookplane") : sub);
}

// Reads the platform at the time of the call. Once another type or version is identified, the same
// sub can lead to a different subkey, and values loaded before that belong to the old one.
QString PlatformKey(const QString& sub)
{
    const CadLinkState& s = CadLink();
    return SubKey(sub) + QLatin1Char('\\') + PlatformSettingsCode(s.platform.CadType, s.platform.CadVersion);
}

// A whole number; nothing for a text that is none (logged, so that the value is skipped).
std::optional<int32_t> WholeNumber(const QString& key, const QString& name, const QString& text)
{
    bool ok = false;
    // Blanks around the number are accepted, so " 12 " gives 12. Texts such as "1.5", or a number
    // too large for an int, clear ok and count as no number.
    const int32_t v = text.trimmed().toInt(&ok);
    if (!ok) {
        DebugLog(QStringLiteral("Settings: %1\\%2 = \"%3\" is no whole number, skipped").arg(key, name, text));
        return std::nullopt;
    }
    return v;
}

// Has three outcomes: an absent or empty value leaves member alone, so the default or the earlier
// root's value survives; "1" sets it; any other text, "true" included, clears it.
void ReadTruth(os::RegRoot root, const QString& key, const QString& name, bool& member)
{
    const QString text = ReadRegText(root, key, name);
    if (!text.isEmpty())
        member = text == QLatin1String("1");
}

// A refusal is logged and not raised, so one root that cannot be written does not keep the save
// loops from reaching the other.
void Write(os::RegRoot root, const QString& key, const QString& name, const QString& text)
{
    if (!WriteRegText(root, key, name, text))
        DebugLog(QStringLiteral("Settings: %1\\%2 not written").arg(key, name));
}

void WriteTruth(os::RegRoot root, const QString& key, const QString& name, bool value)
{
    Write(root, key, name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace

// Resets the settings to defaults before reading, so that nothing of a previously loaded platform
// lingers where the registry is silent. hpAutoDetectPlatform gets no default here and keeps its
// value in memory when neither root holds one.
void LoadCadSettings(const QString& sub)
{
    const CadLinkState& s = CadLink();
    WritableCadSettings().hpUseAutoSettings = true;
    WritableCadSettings().useaxauto = s.platform.CadType != cadUstn7;
    WritableCadSettings().hpGetComObjMode = 1;
    WritableCadSettings().hpUseVbaMacro = true;
    WritableCadSettings().hpPreferVbaMacro = true;
    WritableCadSettings().hplock = false;
    WritableCadSettings().icadUseDXF = true;
    WritableCadSettings().icadTestRasterObjBug = false;
    WritableCadSettings().icadOnlyTFW = false;
    WritableCadSettings().hpIcadClassString = QStringLiteral("ICAD.Application");

    const QString platformKey = PlatformKey(sub);
    for (os::RegRoot root : kRoots) {
        ReadTruth(root, platformKey, QStringLiteral("useaxauto"), WritableCadSettings().useaxauto);
        // Read as text first, so that an absent value and a text that is no number both leave the
        // mode as it was.
        const QString mode = ReadRegText(root, platformKey, QStringLiteral("hpGetComObjMode"));
        if (!mode.isEmpty())
            if (const auto v = WholeNumber(platformKey, QStringLiteral("hpGetComObjMode"), mode))
                WritableCadSettings().hpGetComObjMode = *v;
        ReadTruth(root, platformKey, QStringLiteral("hpUseVbaMacro"), WritableCadSettings().hpUseVbaMacro);
        ReadTruth(root, platformKey, QStringLiteral("hpPreferVbaMacro"), WritableCadSettings().hpPreferVbaMacro);
        ReadTruth(root, platformKey, QStringLiteral("hplock"), WritableCadSettings().hplock);
        ReadTruth(root, platformKey, QStringLiteral("icadUseDXF"), WritableCadSettings().icadUseDXF);
        ReadTruth(root, platformKey, QStringLiteral("icadTestRasterObjBug"), WritableCadSettings().icadTestRasterObjBug);
        ReadTruth(root, platformKey, QStringLiteral("icadOnlyTFW"), WritableCadSettings().icadOnlyTFW);
        const QString icadClass = ReadRegText(root, platformKey, QStringLiteral("hpIcadClassString"));
        if (!icadClass.isEmpty())
            WritableCadSettings().hpIcadClassString = icadClass;
    }

    const QString wideKey = SubKey(sub);
    for (os::RegRoot root : kRoots) {
        ReadTruth(root, wideKey, QStringLiteral("hpUseAutoSettings"), WritableCadSettings().hpUseAutoSettings);
        ReadTruth(root, wideKey, QStringLiteral("hpAutoDetectPlatform"), WritableCadSettings().hpAutoDetectPlatform);
        // Each pass decides all eight: a missing value counts as its default.
        for (int n = 0; n < 8; ++n) {
            // Example for hpPlatform1: 12 under HKEY_LOCAL_MACHINE and nothing under
            // HKEY_CURRENT_USER ends as the default 2, because the second pass decides again. A
            // user text that is no number is skipped and leaves the 12.
            const QString name = QStringLiteral("hpPlatform%1").arg(n + 1);
            const QString text = ReadRegText(root, wideKey, name);
            if (text.isEmpty())
                WritableCadSettings().PreferredPlatforms[n] = kDefaultPlatforms[n];
            else if (const auto v = WholeNumber(wideKey, name, text))
                WritableCadSettings().PreferredPlatforms[n] = *v;
        }
    }

    // Comes after both loops, so that a stored "0" cannot switch automation off for this version.
    if (s.platform.CadType == cadUstn8 && s.platform.CadVersion == cvUstnXm)
        WritableCadSettings().useaxauto = true;
}

void SaveCadSettings(const QString& sub)
{
    const CadLinkState& s = CadLink();
    const QString code = PlatformSettingsCode(s.platform.CadType, s.platform.CadVersion);
    const QString platformKey = PlatformKey(sub);
    // Compares whole codes, so "USTN" does not also stand for "USTN7" or "USTNXM"; a platform has
    // to be listed by its exact code to get a value written.
    auto writtenFor = [&](std::initializer_list<const char*> codes) {
        for (const char* c : codes)
            if (code == QLatin1String(c))
                return true;
        return false;
    };
    for (os::RegRoot root : kRoots) {
        // Written for every platform, unlike the values below, which depend on the code.
        WriteTruth(root, platformKey, QStringLiteral("hplock"), WritableCadSettings().hplock);
        if (writtenFor({"USTN", "USTN7", "ACAD"}))
            WriteTruth(root, platformKey, QStringLiteral("useaxauto"), WritableCadSettings().useaxauto);
        if (writtenFor({"USTN", "USTN7", "USTNXM"}))
            Write(root, platformKey, QStringLiteral("hpGetComObjMode"), QString::number(WritableCadSettings().hpGetComObjMode));
        if (writtenFor({"USTN", "ACAD", "USTNXM"})) {
            WriteTruth(root, platformKey, QStringLiteral("hpUseVbaMacro"), WritableCadSettings().hpUseVbaMacro);
            WriteTruth(root, platformKey, QStringLiteral("hpPreferVbaMacro"), WritableCadSettings().hpPreferVbaMacro);
        }
        if (writtenFor({"ICAD"})) {
            WriteTruth(root, platformKey, QStringLiteral("icadUseDXF"), WritableCadSettings().icadUseDXF);
            WriteTruth(root, platformKey, QStringLiteral("icadTestRasterObjBug"), WritableCadSettings().icadTestRasterObjBug);
            WriteTruth(root, platformKey, QStringLiteral("icadOnlyTFW"), WritableCadSettings().icadOnlyTFW);
            Write(root, platformKey, QStringLiteral("hpIcadClassString"), WritableCadSettings().hpIcadClassString);
        }
        if (writtenFor({"DCAD"}))
            WriteTruth(root, platformKey, QStringLiteral("hpDcadEx17DisableMacros"), WritableCadSettings().hpDcadEx17DisableMacros);
    }
    const QString wideKey = SubKey(sub);
    for (os::RegRoot root : kRoots) {
        WriteTruth(root, wideKey, QStringLiteral("hpUseAutoSettings"), WritableCadSettings().hpUseAutoSettings);
        WriteTruth(root, wideKey, QStringLiteral("hpAutoDetectPlatform"), WritableCadSettings().hpAutoDetectPlatform);
        for (int n = 0; n < 8; ++n)
            Write(root, wideKey, QStringLiteral("hpPlatform%1").arg(n + 1), QString::number(WritableCadSettings().PreferredPlatforms[n]));
    }
}

// The marker under kGuardKey has three values: "0" while a creation is under way, "1" once it has
// returned or raised, "2" after the user declined another try. Finding "0" at the start therefore
// means that an earlier attempt never got back here. With hpUseAutoSettings off the marker is not
// consulted, but it is still written.
CadObject CreateOleObjectGuarded(const QString& progId)
{
    if (WritableCadSettings().hpUseAutoSettings) {
        QString guard = ReadRegText(HKEY_CURRENT_USER, kGuardKey, progId);
        if (guard == QLatin1String("0")) {
            PauseDetectWindow();
            const int answer = linkui::MessageDlg(
                TranslateMsg(QStringLiteral("HookplanecoErrorDetected"),
                             QStringLiteral("Wykryto problem podczas ostatniego uruchomienia.#13Kliknij Tak aby "
                                            "spróbować ponownie z zachowaniem tych samych ustawień.#13Kliknij Nie, "
                                            "jeśli chcesz zmienić ustawienia na bardziej kompatybilne - może to "
                                            "spowodować zmniejszenie wydajności.")),
                linkui::MsgDlgType::Error, linkui::mbYes | linkui::mbNo);
            if (answer == linkui::mrNo) {
                // Storing the refusal makes later calls fail at once without asking again, for as
                // long as hpUseAutoSettings stays on. The local copy is changed too, so that the
                // test below refuses this call as well.
                Write(HKEY_CURRENT_USER, kGuardKey, progId, QStringLiteral("2"));
                guard = QStringLiteral("2");
            }
            ResumeDetectWindow();
        }
        if (guard == QLatin1String("2"))
            throw automation::Error(automation::CO_E_CLASSSTRING, QStringLiteral("Invalid class string: ") + progId);
    }
    // Has to be written before the creation: if the process hangs or dies inside CreateObject,
    // this "0" is what the next run finds.
    Write(HKEY_CURRENT_USER, kGuardKey, progId, QStringLiteral("0"));
    CadObject object;
    try {
        object = CadObject(automation::CreateObject(progId));
    } catch (...) {
        LogCaught("CreateOleObjectGuarded");
        // A creation that raises did come back, so it is marked like a success and the next
        // attempt brings no question.
        Write(HKEY_CURRENT_USER, kGuardKey, progId, QStringLiteral("1"));
        throw;
    }
    Write(HKEY_CURRENT_USER, kGuardKey, progId, QStringLiteral("1"));
    hookplane::KeepCadAppInterface(object);
    return object;
}

// Does nothing without a detection window, so callers need not check for one. Each pause needs its
// ResumeDetectWindow once the message box is closed.
void PauseDetectWindow()
{
    CadLinkHost& host = LinkHost();
    if (host.DetectWindowExists())
        host.PauseDetectWindow();
}

void ResumeDetectWindow()
{
    CadLinkHost& host = LinkHost();
    if (host.DetectWindowExists())
        host.ResumeDetectWindow();
}

CadLinkSettings& WritableCadSettings()
{
    return CadLinkStateForSetup().settings;
}

void SetAutomation(bool on) { WritableCadSettings().useaxauto = on; }
void SetComObjMode(int32_t mode) { WritableCadSettings().hpGetComObjMode = mode; }
void SetUseVbaMacros(bool on) { WritableCadSettings().hpUseVbaMacro = on; }
void SetPreferVbaMacros(bool on) { WritableCadSettings().hpPreferVbaMacro = on; }
void SetUseAutoSettings(bool on) { WritableCadSettings().hpUseAutoSettings = on; }
void SetAutoDetectPlatform(bool on) { WritableCadSettings().hpAutoDetectPlatform = on; }
void SetIcadUseDxf(bool on) { WritableCadSettings().icadUseDXF = on; }
void SetTrustedPathsMode(int32_t mode) { WritableCadSettings().TrustedPathsMode = mode; }
// One setter serves every bool option through a pointer to member:
// SetSetting(&CadLinkSettings::hplock, true) sets hplock.
void SetSetting(bool CadLinkSettings::*option, bool on) { WritableCadSettings().*option = on; }
void SetSetting(QString CadLinkSettings::*option, const QString& text) { WritableCadSettings().*option = text; }
void SetPreferredPlatforms(const std::array<int32_t, 8>& order) { WritableCadSettings().PreferredPlatforms = order; }

// Clears the permission alone; hpPreferVbaMacro keeps its value.
void DisableVbaMacros()
{
    CadLinkStateForSetup().settings.hpUseVbaMacro = false;
}

void BuildEnabledPlatforms(std::span<const int32_t> codes)
{
    // Replaces the whole text, so codes enabled before and missing from this list are dropped.
    CadLinkStateForSetup().settings.EnabledPlatforms = EnabledText(codes);
}

void BuildEnabledPlatforms(std::initializer_list<int32_t> codes)
{
    // The span points into the list's own array, which lives until the call ends; that is long
    // enough, as EnabledText turns the codes into text at once.
    BuildEnabledPlatforms(std::span<const int32_t>(codes.begin(), codes.size()));
}
