/*
 * Writes BASIC programs into the private temporary folder, has MicroStation start them with a
 * keyin and tells from small marker files when they are done. RunUstnMacro is the centre: it
 * clears the former run's files, saves the new program, starts it and, when asked to wait, watches
 * for the marker that the program prints at its end. Programs that do not end in "End Sub" are
 * followed by the queue-wait macro instead. The macro's file names are fixed, so a run begins only
 * after MicroStation has released the previous one's files.
 */
#include "cadlink/CadUstnMacro.h"

#include "cadlink/CadCommands.h"
#include "cadlink/CadConnect.h"
#include "cadlink/CadLinkConnection.h"
#include "cadlink/CadSettings.h"
#include "cadlink/CadLinkUi.h"
#include "cadlink/CadVersionCodes.h"
#include "cadlink/texts/CadTexts.h"
#include "core/FileBounds.h"
#include "core/MessageText.h"
#include "core/MyUtls.h"
#include "core/_Funkcje.h"
#include "platform/os/DebugLog.h"
#include "platform/os/FileLock.h"
#include "platform/os/SafeSave.h"
#include "platform/os/TempFolder.h"
#include "platform/os/TextCodec.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace hookplane {

namespace {

constexpr int kOldFileRetryMs = 1000;
constexpr int kStandardLimitSeconds = 12;

const QString CRLF = QStringLiteral("\r\n");

QString Quoted(const QString& path)
{
    return cadtext::BasicString(path);
}

// A symbolic link whose target is missing fails exists(), so links are tested separately;
// otherwise Delete would report such a name as free.
bool Exists(const QString& path)
{
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

// Deletes the file; one that somebody holds locked counts as not deleted, as on Windows. True when
// nothing of that name is left.
bool Delete(const QString& path)
{
    if (!Exists(path))
        return true;
    if (os::IsFileLocked(path))
        return false;
    QFile::remove(path);
    // The answer comes from looking again, not from what remove() returned, so a file that
    // something else deleted meanwhile also counts as gone.
    return !Exists(path);
}

// Deletes the macro's source and compiled form; false while MicroStation still holds either.
bool MacroFilesGone()
{
    // Both deletions run before the results are combined: joined directly with &&, a held compiled
    // form would leave the source undeleted.
    const bool compiled = Delete(CompiledMacroFile());
    const bool source = Delete(MacroSourceFile());
    return compiled && source;
}

// Writes the bytes into a new file of that name (created exclusively, a former one deleted first).
bool WriteNewFile(const QString& path, const QByteArray& bytes)
{
    if (!Delete(path) || !os::CreateFileExclusive(path))
        return false;
    if (!os::WriteFileChecked(path, bytes)) {
        QFile::remove(path);
        return false;
    }
    return true;
}

// The bytes are built before the file is touched, so a line that MacroFileBytes refuses leaves the
// disk as it was.
void SaveMacro(const QString& path, const QStringList& lines)
{
    if (!WriteNewFile(path, MacroFileBytes(lines)))
        throw std::runtime_error("cannot write the macro " + path.toStdString());
}

// The "MACRO" keyin: through the command channel with automation, over the DDE conversation without.
void StartMacro(const QString& path, bool wait)
{
    const QString keyin = QStringLiteral("MACRO ") + path;
    if (CadLink().settings.useaxauto) {
        if (hookplane::SendCadCommandEx(keyin, wait) != 1)
            throw std::runtime_error("the CAD did not take the MACRO keyin");
        return;
    }
    ::ReconnectCad();
    // The caller's wait does not reach the DDE path; a waiting run learns of the end from its
    // marker file.
    if (DdeExecute(keyin, false) != 1)
        throw std::runtime_error("the CAD did not take the MACRO keyin over DDE");
}

bool IsMicroStation()
{
    const int32_t t = CadLink().platform.CadType;
    return t == cadUstn7 || t == cadUstn8;
}

// Every file name of the runs lies in the temporary folder, which stands in BASIC strings and in the
// "MACRO" keyin.
bool FolderUsable()
{
    const QString folder = os::PrivateTempDir();
    return cadtext::Sendable(cadtext::Target::BasicString, folder) && cadtext::Sendable(cadtext::Target::Keyin, folder);
}

// Runs with wait whose program has no "End Sub" ending: started without a marker, then the queue wait.
int RunWithoutMarker(const QStringList& lines)
{
    int result = 1;
    PauseDetectWindow();
    try {
        SaveMacro(MacroSourceFile(), lines);
        StartMacro(MacroSourceFile(), false);
        // The queue wait returns nothing, so 1 here says that the macro was started and the wait
        // is over, not that the program is known to have finished.
        WaitUstnMacroQueue();
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("MicroStation macro not run: %1").arg(QString::fromUtf8(e.what())));
        result = 0;
    }
    ResumeDetectWindow();
    return result;
}

} // namespace

// --- Texts ---

bool EndsWithEndSub(const QStringList& lines)
{
    return !lines.isEmpty() && lines.last().trimmed().toUpper() == QLatin1String("END SUB");
}

// The former "End Sub" is emptied, not removed, and the marker lines follow inside the same
// procedure. For example "Sub main", "X", "End Sub" becomes "Sub main", "X", "", the Open, Print
// and Close lines and a new "End Sub", seven lines in all. The program must have file number 9
// free by then.
QStringList WithCompletionLines(QStringList lines, const QString& marker)
{
    if (!lines.isEmpty())
        lines.last().clear();
    lines << QStringLiteral("Open ") + Quoted(marker) + QStringLiteral(" For Output As #9") << QStringLiteral("Print #9,123")
          << QStringLiteral("Close #9") << QStringLiteral("End Sub");
    return lines;
}

QStringList QueueWaitMacro(const QString& marker)
{
    return {QStringLiteral("Sub main"), QStringLiteral("Open ") + Quoted(marker) + QStringLiteral(" For Output As #1"),
            QStringLiteral("Print #1,123"), QStringLiteral("Close #1"), QStringLiteral("End Sub")};
}

QStringList VersionQueryMacro(const QString& answerFile)
{
    return {QStringLiteral("Sub main"),
            QStringLiteral("Dim version as String"),
            QStringLiteral("version = MbeSession.msVersion"),
            QStringLiteral("Open ") + Quoted(answerFile) + QStringLiteral(" For Output As #1"),
            QStringLiteral("Print #1,version"),
            QStringLiteral("Close #1"),
            QStringLiteral("End Sub")};
}

QByteArray MacroFileBytes(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += os::ToCp1250(cadtext::ExchangeLine(line) + CRLF);
    return bytes;
}

QString AnswerFirstLine(const QByteArray& bytes)
{
    qsizetype end = 0;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
        ++end;
    return os::DecodeText(bytes.left(end));
}

float UstnVersionNumber(QString text)
{
    if (text.size() < 2)
        return 0;
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        text[dot] = QLatin1Char(',');
        text = text.left(dot + 1) + text.mid(dot + 1).remove(QLatin1Char('.'));
    }
    text.remove(QStringLiteral("x86")).remove(QStringLiteral("x64"));
    text.replace(QStringLiteral("Wersja"), QStringLiteral("Version"));
    const qsizetype at = text.indexOf(QStringLiteral("Version"));
    if (at >= 0)
        text = text.mid(at + 7);
    // This must follow the cut after "Version", a word that itself contains an "e". Without the
    // letters and dashes no exponent or minus sign can be read into the number.
    text.remove(QLatin1Char('-')).remove(QLatin1Char('e')).remove(QLatin1Char('E'));
    const double value = TextToFloat(text);
    // Converting a double outside float's range is undefined behaviour, so it is caught here along
    // with infinity and NaN.
    if (!std::isfinite(value) || std::fabs(value) > double(std::numeric_limits<float>::max()))
        return 0;
    return float(value);
}

// --- Files ---

QString CompiledMacroFile()
{
    return os::PrivateTempDir() + QStringLiteral("vtustnc.ba");
}

QString MacroSourceFile()
{
    return CompiledMacroFile() + QLatin1Char('s');
}

QString MacroBreakFile()
{
    return CompiledMacroFile() + QLatin1Char('b');
}

QString QueueWaitFile()
{
    return os::PrivateTempDir() + QStringLiteral("wait.bas");
}

QString QueueWaitMarker()
{
    return QueueWaitFile() + QStringLiteral(".tmp");
}

// --- Runs ---

QString StandardWaitCaption()
{
    return FilledMessage(TranslateMsg(QStringLiteral("HookplaneconMsg"), QStringLiteral("Komunikacja z %s")), {CadLink().platform.CadName})
           + QStringLiteral("...");
}

// `lines` is changed for the caller when the run gets a marker: the completion lines stay in it.
// Since it then ends in "End Sub" again, passing the same list to a second waited run would add
// another block behind the first.
int RunUstnMacro(QStringList& lines, bool wait, const QString& caption, int options, int limitSeconds,
                 const QString& secondText)
{
    EnsureCadInit();
    const CadLinkState& s = CadLink();
    if (!IsMicroStation()) {
        DebugLog(QStringLiteral("MicroStation macro not run: the CAD is no MicroStation"));
        return 0;
    }
    if (s.platform.CadVersionNumber >= kUstnConnectVersion) {
        DebugLog(QStringLiteral("MicroStation macro not run: version 10 and later run no BASIC macros"));
        return 0;
    }
    if (!FolderUsable())
        return 0;
    if (lines.isEmpty()) {
        DebugLog(QStringLiteral("MicroStation macro not run: the program is empty"));
        return 0;
    }

    const QString source = MacroSourceFile();
    if (!UstnMacroLetGo()) {
        DebugLog(QStringLiteral("MicroStation macro not run: the former macro is still held"));
        return 0;
    }
    // A break marker left by an earlier aborted run must not stand during this one. If the second
    // try fails too, the run still goes on.
    if (!Delete(MacroBreakFile())) {
        SleepMs(kOldFileRetryMs);
        Delete(MacroBreakFile());
    }

    const CadLinkScope link;
    int result = 0;
    if (wait && !EndsWithEndSub(lines)) {
        result = RunWithoutMarker(lines);
    } else {
        QString marker;
        if (wait) {
            marker = UniqueTempFileName();
            lines = WithCompletionLines(lines, marker);
            // Pausing comes last in this branch: if building the lines throws, nothing has been
            // paused that would need resuming.
            PauseDetectWindow();
        }
        try {
            SaveMacro(source, lines);
            StartMacro(source, wait);
            if (!wait) {
                result = 1;
            } else {
                result = WaitForFile(marker, 2, caption, options, limitSeconds, secondText);
                QFile::remove(marker);
                // Only the answer 0 of the wait leaves a break marker; a run that failed with an
                // exception writes none.
                if (result == 0 && !WriteNewFile(MacroBreakFile(), QByteArrayLiteral(" \r\n")))
                    DebugLog(QStringLiteral("Break marker not written: %1").arg(MacroBreakFile()));
            }
        } catch (const std::exception& e) {
            DebugLog(QStringLiteral("MicroStation macro not run: %1").arg(QString::fromUtf8(e.what())));
            result = 0;
        }
        if (wait)
            ResumeDetectWindow();
    }
    // A run without wait leaves its files, since MicroStation may not have read them yet; the next
    // run clears them. A failure here is only logged and does not change the result.
    if (wait && !MacroFilesGone())
        DebugLog(QStringLiteral("MicroStation still holds the macro %1").arg(source));
    return result;
}

bool UstnMacroLetGo()
{
    if (MacroFilesGone())
        return true;
    SleepMs(kOldFileRetryMs);
    return MacroFilesGone();
}

int RunUstnMacroWait(QStringList& lines)
{
    return RunUstnMacro(lines, true, StandardWaitCaption(), 1, kStandardLimitSeconds, CadLink().connection.CadNotRespondingText);
}

// The named parameter is an lvalue, so this calls the overload above and not itself. It lets a
// temporary list be passed, whose added lines are then dropped.
int RunUstnMacroWait(QStringList&& lines)
{
    return RunUstnMacroWait(lines);
}

UstnMacroAnswer RunUstnMacroForAnswer(QStringList lines, const QString& answer, qint64 maxBytes)
{
    UstnMacroAnswer a;
    a.ran = RunUstnMacroWait(lines);
    // The answer is looked for whatever the run returned, so `ran` and `read` are independent:
    // after a timeout a late answer can still be read, and the caller has to check both.
    if (Exists(answer)) {
        if (!UstnMacroLetGo()) {
            DebugLog(QStringLiteral("MicroStation nie zwolnił makra, odpowiedź %1 pominięta").arg(answer));
        } else {
            switch (os::ReadFileBounded(answer, maxBytes, a.bytes)) {
            case os::FileRead::Read:
                a.read = true;
                break;
            case os::FileRead::TooLarge:
                DebugLog(FileTooLargeMessage(answer, maxBytes));
                break;
            case os::FileRead::Unreadable:
                break;
            }
        }
    }
    QFile::remove(answer);
    return a;
}

int StartUstnMacro(QStringList lines)
{
    return RunUstnMacro(lines, false, QString(), 0, 0, QString());
}

void WaitUstnMacroQueue()
{
    if (!IsMicroStation())
        return;
    EnsureCadInit();
    const CadLinkScope link;
    if (!FolderUsable())
        return;
    const QString macro = QueueWaitFile();
    const QString marker = QueueWaitMarker();
    // A marker left from an earlier wait would end the new one at once.
    Delete(marker);
    if (!Exists(macro) && !WriteNewFile(macro, MacroFileBytes(QueueWaitMacro(marker))))
        DebugLog(QStringLiteral("Queue-wait macro not written: %1").arg(macro));
    const QString keyin = QStringLiteral("MACRO ") + macro;
    if (CadLink().settings.useaxauto) {
        hookplane::SendCadCommandEx(keyin, false);
    } else {
        ::ReconnectCad();
        DdeExecute(keyin, false);
        WaitForFile(marker, 1, StandardWaitCaption(), 1, kStandardLimitSeconds, CadLink().connection.CadNotRespondingText);
    }
    Delete(macro);
    Delete(macro.chopped(1)); // wait.ba
}

QString UstnVersionTextByMacro()
{
    const QString answer = UniqueTempFileName() + QStringLiteral(".tmp");
    // The path becomes part of a BASIC string, so an unusable one is refused before the program is
    // built.
    if (!cadtext::Sendable(cadtext::Target::BasicString, answer))
        return {};
    // A run that was given up may have written its answer already: that answer is not taken.
    const UstnMacroAnswer a = RunUstnMacroForAnswer(VersionQueryMacro(answer), answer, bounds::kSideFile);
    return a.ran > 0 && a.read ? AnswerFirstLine(a.bytes) : QString();
}

} // namespace hookplane
