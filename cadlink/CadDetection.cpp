/*
 * Finds a running CAD and leaves the choice in the shared platform state, which later steps read
 * back through CadLink(). DetectCadPlatform drives the order: the ticks try the preferred
 * platforms one by one, then, if none connected, a window search picks a CAD to register by a
 * temporary .lsp, and last an AutoCAD reached without automation is asked to register itself. Both
 * registration paths note the size of the shared registry before they send anything and hand it to
 * TakeNewest, which recognises the new entry by the growth. The key functions turn text into
 * window messages for the loader path.
 */
#include "cadlink/CadDetection.h"
#include "cadlink/CadSettings.h"

#include "cadlink/CadBinding.h"
#include "cadlink/CadConnect.h"
#include "cadlink/CadCommands.h"
#include "cadlink/CadLinkConnection.h"
#include "cadlink/CadLisp.h"
#include "cadlink/CadLinkUi.h"
#include "core/MyUtls.h"
#include "core/VtWindowsTools.h"
#include "platform/os/Clock.h"
#include "platform/os/DebugLog.h"
#include "platform/os/LogCaught.h"
#include "platform/os/TextCodec.h"
#include "platform/os/TempFolder.h"

#include <QFile>
#include <cmath>

namespace hookplane {

namespace {

// How often and how long a registration is watched for: a slow CAD reads its load command late.
constexpr int kRegistrationPollMs = 100;
// Counted from the moment of sending, so the key pause of 1500 ms is part of it and leaves about
// 8500 ms of polling.
constexpr int kRegistrationLimitMs = 10000;
constexpr int kKeyPauseMs = 1500;
constexpr int kDdeRegistrationMs = 3000;

// A backslash starts an escape in a LISP string, so a path must carry each one twice: C:\T\a
// becomes C:\\T\\a.
QString Doubled(const QString& path)
{
    QString out = path;
    return out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
}

// The order of the prefixes decides which window wins when several match; 0 means none did.
os::WindowHandle WindowTitled(std::initializer_list<const char*> prefixes)
{
    for (const char* p : prefixes)
        if (const os::WindowHandle w = FindWindowByTitle(QString::fromLatin1(p), 1))
            return w;
    return 0;
}

// Takes the newest entry when the shared registry grew past `earlier`; errors leave what was set.
bool TakeNewest(int32_t earlier, const std::function<void()>& connect)
{
    try {
        const std::optional<int32_t> count = SharedCadAppCount();
        if (!count || *count <= earlier)
            return false;
        // Entries count from 0, so with 2 entries earlier and 3 now the newest is entry 2.
        TakeServerEntry(SharedServer(), *count - 1);
        connect();
        return true;
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Rejestracja CAD: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        LogCaught("TakeNewest");
    }
    return true;
}

} // namespace

// Positions -9 to 0 only let time pass and move the progress bar; positions 1 to 8 each try one
// entry of PreferredPlatforms. A platform that is not enabled still uses up its tick. When no
// platform connects, the 18th tick closes the window.
DetectionTicks::Outcome DetectionTicks::Tick(const std::function<void(const QString&)>& showState)
{
    const CadLinkState& s = CadLink();
    ++ticks_;
    // A failed attempt is normal here and must not bring up the no-CAD window; DetectCadPlatform
    // puts the setting back at the end.
    EnableNoCadWindow(false);
    if (0 < position_ && position_ <= kCount) {
        ChooseCadPlatform(s.settings.PreferredPlatforms[size_t(position_ - 1)]);
        if (IsPlatformEnabled(s.platform.CadType)) {
            if (showState)
                showState(TranslateMsg(QStringLiteral("HookplanedetectFrmMsg2"), QStringLiteral("Wykrywanie")) + QLatin1Char(' ')
                          + PlatformLongName(s.platform.CadType) + QStringLiteral(" ..."));
            // Clears what an earlier attempt left, so that CadConnected below speaks for this
            // platform alone.
            MarkConnectionFailed();
            try {
                ::InitCad();
            } catch (...) {
                LogCaught("DetectionTicks::Tick");
                MarkCadConnected(false);
            }
            // The detection needs only the answer: the link is closed again, while the platform
            // chosen stays for later connections.
            if (s.connection.CadConnected) {
                ::DisconnectCad();
                ++position_;
                return Outcome::Closed;
            }
        }
    }
    // The 17 steps from -9 to 8 are spread over 0 to 99: position 0 gives 9 * 99 / 17, rounded to
    // 52, and position 8 gives 99.
    progress_ = int(std::lround(double(position_ - kStart) * 99.0 / double(kCount - kStart)));
    if (position_ >= kCount) {
        // The last entry failed too, and its code must not remain as the platform: cadNone is what
        // starts the window search.
        ChooseCadPlatform(cadNone);
        ++position_;
        return Outcome::Closed;
    }
    ++position_;
    return Outcome::Going;
}

// Sleeps before each tick, the first included, so a run without a CAD takes at least 1.8 seconds.
void RunDetectionTicksOnClock(DetectionTicks& ticks)
{
    do
        os::CurrentClock().SleepMs(100);
    while (ticks.Tick() == DetectionTicks::Outcome::Going);
}

// The LISP text makes the CAD hand its own application object to the connector, with cadType as
// the last argument of AddCadApp.
QString RegistrationLisp(int32_t cadType)
{
    return QStringLiteral("(vl-load-com) (setq hpapp (vlax-get-or-create-object \"HookplaneSvrConnector.HpConApplication\")) "
                          "(vlax-invoke-method hpapp 'AddCadApp (vlax-get-Acad-Object) 0 %1) (vlax-release-object hpapp)")
        .arg(cadType);
}

QString ProgeLoaderLisp(const QString& loader)
{
    return QStringLiteral("(command \"_-vbaload\" \"") + Doubled(loader) + QStringLiteral("\") (command \"_-vbarun\" \"AddCadApp\")");
}

// Unlike the progeCAD text, loading and running go in a single command call.
QString ZwcadLoaderLisp(const QString& loader)
{
    return QStringLiteral("(command \"_-vbaload\" \"") + Doubled(loader) + QStringLiteral("\" \"_-vbarun\" \"AddCadApp\")");
}

// The loader's text has no carriage return because RegisterCadWindow posts the Return key itself.
// The name goes without .lsp, which LISP's load adds.
QString RegistrationLoadCommand(const QString& base, bool loader)
{
    if (loader)
        return QStringLiteral("(load \"") + Doubled(base) + QStringLiteral("\")");
    return QStringLiteral("(load\"") + Doubled(base) + QStringLiteral("\")\r");
}

std::optional<CadWindowFound> FindUnreachableCadWindow()
{
    // Each search follows when the ones before it found no window.
    if (IsPlatformEnabled(cadAcad))
        if (const os::WindowHandle w = WindowTitled({"AutoCAD ", "Bricscad ", "Geodeska "}))
            return CadWindowFound{w, RegistrationLisp(cadAcad), false};
    if (IsPlatformEnabled(cadIcad)) {
        if (const os::WindowHandle w = WindowTitled({"progeCAD 2010", "progeCAD 2011", "progeCAD 2012", "progeCAD 2013"})) {
            const QString loader = FindHookplaneFile(QStringLiteral("Hookplane_Loader_proge_1.vbi"));
            // A missing loader file ends the whole search, so no later window class is tried.
            if (loader.isEmpty())
                return std::nullopt;
            return CadWindowFound{w, ProgeLoaderLisp(loader), true};
        }
    }
    if (const os::WindowHandle w = os::FindWindowByClass(QStringLiteral("ZwCADApplicationWindow"))) {
        const QString loader = FindHookplaneFile(QStringLiteral("Hookplane_Loader_1.zvb"));
        if (loader.isEmpty())
            return std::nullopt;
        return CadWindowFound{w, ZwcadLoaderLisp(loader), false};
    }
    os::WindowHandle w = os::FindWindowByClass(QStringLiteral("IntelliCADApplicationWindow"));
    if (!w)
        w = os::FindWindowByClass(QStringLiteral("ICADApplicationWindow"));
    if (w)
        return CadWindowFound{w, RegistrationLisp(cadIcad), false};
    return std::nullopt;
}

// The terminating zero counts towards the limit: 255 characters fit and give 512 bytes, 256 do
// not.
std::optional<QByteArray> CopyDataText(const QString& command)
{
    if (command.size() + 1 > kCopyDataLimit)
        return std::nullopt;
    QByteArray block(reinterpret_cast<const char*>(command.utf16()), command.size() * 2);
    block.append(2, '\0');
    return block;
}

// The order matters: the count is read before the command goes out, the .lsp is on disk before the
// CAD is told to load it, and it is removed only after the wait. Both early returns come before
// anything is sent.
bool RegisterCadWindow(const CadWindowFound& found)
{
    os::Clock& clock = os::CurrentClock();
    // A registry that cannot be read counts as empty, here and in the wait below.
    const int32_t earlier = SharedCadAppCount().value_or(0);
    const QString base = UniqueTempFileName();
    // The empty file that reserved the name goes once the .lsp beside it is written.
    const os::FileGone reservation(base);
    const QString command = RegistrationLoadCommand(base, found.loader);
    const std::optional<QByteArray> block = CopyDataText(command);
    if (!block) {
        DebugLog(QStringLiteral("Rejestracja CAD: polecenie ładowania ma %1 znaków, więcej niż mieści CAD (%2): nie wysłano")
                     .arg(command.size())
                     .arg(kCopyDataLimit - 1));
        return false;
    }
    ProgramFile file(base + QStringLiteral(".lsp"));
    // The LISP text goes to disk in code page 1250, while the load command travels as UTF-16.
    if (!file.Write(os::ToCp1250(found.lisp))) {
        DebugLog(QStringLiteral("Rejestracja CAD: plik %1.lsp nie został zapisany").arg(base));
        return false;
    }
    const int64_t sent = clock.TickMs();
    // A refused message is only logged; the wait still runs and ends at its limit if no entry
    // appears.
    if (!os::SendCopyDataMessage(found.window, LinkUi().ApplicationWindow(), 0, *block))
        DebugLog(QStringLiteral("Rejestracja CAD: okno nie przyjęło polecenia"));
    if (found.loader) {
        // Return submits the load command, which was sent without one; after the pause Escape
        // follows.
        PostKeysToWindow(found.window, QStringLiteral("\r"));
        clock.SleepMs(kKeyPauseMs);
        PostKeysToWindow(found.window, QString(QChar(27)));
    } else {
        clock.SleepMs(kKeyPauseMs);
    }
    // The file stays until the CAD registered or the limit passed.
    while (SharedCadAppCount().value_or(0) <= earlier && clock.TickMs() - sent < kRegistrationLimitMs)
        clock.SleepMs(kRegistrationPollMs);
    file.Remove();
    // The global InitCad and DisconnectCad are meant: without the leading colons the names would
    // resolve inside hookplane and bypass the guarded entry points.
    return TakeNewest(earlier, [] {
        ::InitCad();
        ::DisconnectCad();
    });
}

// The state s is a live reference, so each test of CadType sees what the step before it chose. An
// AutoCAD found by the window search can therefore still enter the last branch.
bool DetectCadPlatform(const std::function<void(DetectionTicks&)>& detectionWindow)
{
    const CadLinkState& s = CadLink();
    // Copied before the ticks run, since they switch the setting off.
    const bool noCadDialog = s.connection.NoCadDialogEnabled;
    DetectionTicks ticks;
    detectionWindow(ticks);
    if (s.platform.CadType == cadNone)
        if (const std::optional<CadWindowFound> found = FindUnreachableCadWindow())
            RegisterCadWindow(*found);
    // Only for AutoCAD driven without automation while automatic settings are allowed: it is asked
    // to register over the existing link, and automation is turned on only if a new entry appears.
    if (s.platform.CadType == cadAcad && !s.settings.useaxauto && s.settings.hpUseAutoSettings) {
        const int32_t earlier = SharedCadAppCount().value_or(0);
        IgnoringFailure("DetectCadPlatform", [&] { RunLisp(RegistrationLisp(cadAcad) + QLatin1Char('\r')); });
        os::CurrentClock().SleepMs(kDdeRegistrationMs);
        TakeNewest(earlier, [] {
            // Must precede InitCad, so that the new connection is made through automation.
            SetAutomation(true);
            ::InitCad();
            hookplane::SendCadCommandEx(QStringLiteral("_CMDACTIVE\r"), false);
            ::DisconnectCad();
        });
    }
    EnableNoCadWindow(noCadDialog);
    return s.platform.CadType != cadNone;
}

// --- Keys ---

qintptr KeyLParam(uint8_t scanCode, KeyStroke stroke)
{
    // For the letter A, scan code 0x1E, the results are 0x401E0001 for Down, 0x001E0001 for Char
    // and 0xC01E0001 for Up.
    qintptr l = 1 | (qintptr(scanCode) << 16);
    if (stroke == KeyStroke::Down)
        l |= qintptr(1) << 30;
    else if (stroke == KeyStroke::Up)
        l |= (qintptr(1) << 30) | (qintptr(1) << 31);
    return l;
}

uint8_t ScanCodeOfVirtualKey(uint16_t vk)
{
    static constexpr uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                             0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (vk >= 'A' && vk <= 'Z')
        return kLetters[vk - 'A'];
    // The digits 1 to 9 run from 0x02 to 0x0A; 0 follows 9 on the keyboard, hence its own case
    // below.
    if (vk >= '1' && vk <= '9')
        return uint8_t(0x02 + (vk - '1'));
    switch (vk) {
    case '0': return 0x0B;
    case 0x08: return 0x0E; // backspace
    case 0x09: return 0x0F; // tab
    case 0x0D: return 0x1C; // return
    case 0x1B: return 0x01; // escape
    case 0x20: return 0x39; // space
    case 0xBA: return 0x27; // ; :
    case 0xBB: return 0x0D; // = +
    case 0xBC: return 0x33; // , <
    case 0xBD: return 0x0C; // - _
    case 0xBE: return 0x34; // . >
    case 0xBF: return 0x35; // / ?
    case 0xDC: return 0x2B; // \ |
    case 0xDE: return 0x28; // ' "
    default: return 0;
    }
}

// The shift state is lost: a and A give the same key, as do 1 and the exclamation mark.
// KeyMessages keeps the character itself in WM_CHAR, so the distinction still reaches the window.
uint16_t VirtualKeyOfChar(char16_t c)
{
    if (c >= 'a' && c <= 'z')
        return uint16_t(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return c;
    switch (c) {
    case 0x08: case 0x09: case 0x0D: case 0x1B: case ' ': return c;
    case ')': return '0';
    case '!': return '1';
    case '@': return '2';
    case '#': return '3';
    case '$': return '4';
    case '%': return '5';
    case '^': return '6';
    case '&': return '7';
    case '*': return '8';
    case '(': return '9';
    case ';': case ':': return 0xBA;
    case '=': case '+': return 0xBB;
    case ',': case '<': return 0xBC;
    case '-': case '_': return 0xBD;
    case '.': case '>': return 0xBE;
    case '/': case '?': return 0xBF;
    case '\\': case '|': return 0xDC;
    case '\'': case '"': return 0xDE;
    default: return 0;
    }
}

// Characters 0 and 1 are prefixes: the next character is a virtual key to press or to release
// alone. Other control characters become down, char and up, and the rest a single WM_CHAR. A
// carriage return gives lParams 0x401C0001, 0x001C0001 and 0xC01C0001.
std::vector<PostedKey> KeyMessages(const QString& text)
{
    std::vector<PostedKey> out;
    auto charScan = [](char16_t c) { return ScanCodeOfVirtualKey(VirtualKeyOfChar(c)); };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == 0 || c == 1) {
            // A prefix at the end of the text has no key to name and is dropped.
            if (i + 1 >= text.size())
                break;
            const char16_t vk = text[++i].unicode();
            const KeyStroke stroke = c == 0 ? KeyStroke::Down : KeyStroke::Up;
            out.push_back({c == 0 ? os::WM_KEYDOWN : os::WM_KEYUP, vk, KeyLParam(ScanCodeOfVirtualKey(vk), stroke)});
        } else if (c < 32) {
            out.push_back({os::WM_KEYDOWN, c, KeyLParam(ScanCodeOfVirtualKey(c), KeyStroke::Down)});
            out.push_back({os::WM_CHAR, c, KeyLParam(charScan(c), KeyStroke::Char)});
            out.push_back({os::WM_KEYUP, c, KeyLParam(charScan(c), KeyStroke::Up)});
        } else {
            // A character outside the layout table is still sent, with scan code 0.
            out.push_back({os::WM_CHAR, c, KeyLParam(charScan(c), KeyStroke::Char)});
        }
    }
    return out;
}

void PostKeysToWindow(os::WindowHandle window, const QString& text)
{
    for (const PostedKey& k : KeyMessages(text))
        os::PostWindowMessage(window, k.message, k.wParam, k.lParam);
}

} // namespace hookplane
