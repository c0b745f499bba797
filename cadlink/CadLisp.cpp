/*
 * Runs AutoLISP programs in the connected CAD and, when asked, brings their text answer back.
 * RunLisp() opens the link and takes the first route that fits: direct evaluation, the command
 * line for a short program without automation, or a temporary file that the CAD loads. The file
 * route may add its folder to TRUSTEDPATHS for the length of the load and then puts the old value
 * back. RunAnsweringLisp() builds on RunLisp() with two files, one for the answer and one that
 * marks its end.
 */
#include "cadlink/CadSettings.h"
#include "cadlink/CadLisp.h"

#include "cadlink/CadBackend.h"
#include "cadlink/CadCommands.h"
#include "cadlink/CadLinkConnection.h"
#include "cadlink/CadLinkUi.h"
#include "cadlink/CadVersionCodes.h"
#include "cadlink/texts/CadTexts.h"
#include "core/FileBounds.h"
#include "core/FileWait.h"
#include "core/MyUtls.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/DebugLog.h"
#include "platform/os/SafeSave.h"
#include "platform/os/TempFolder.h"
#include "platform/os/TextCodec.h"

#include <QFile>
#include <QFileInfo>
#include <exception>
#include <utility>

namespace hookplane {

using automation::Call;

namespace {

const QChar CR = QLatin1Char('\r');
const QChar ESC = QChar(27);
const QString kTrustedPaths = QStringLiteral("TRUSTEDPATHS");

QString Reason(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

// Neither this nor SetVariable() catches what the automation call throws; the callers in
// TrustedFolder do.
Variant GetVariable(const QString& name)
{
    return Call(CadLink().connection.CadDocument, QStringLiteral("GetVariable"), {Variant(name)});
}

void SetVariable(const QString& name, const Variant& value)
{
    Call(CadLink().connection.CadDocument, QStringLiteral("SetVariable"), {Variant(name), value});
}

// The IntelliCAD family over automation evaluates the text itself; false when it is not asked to or raised.
bool EvaluatedDirectly(const QString& program)
{
    // All three must hold: automation in use, an IntelliCAD platform, and no finding at connection
    // that commands have to be sent instead.
    const CadLinkState& s = CadLink();
    if (!s.settings.useaxauto || s.platform.CadType != cadIcad || s.facts.IcadUseSendCommand)
        return false;
    try {
        Call(s.connection.CadDocument, QStringLiteral("EvaluateLispExpression"), {Variant(program)});
        return true;
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("EvaluateLispExpression failed (%1): the program goes through the command line").arg(Reason(e)));
        // RunLisp() then continues with the file route, because its inline route is taken only
        // without automation.
        return false;
    }
}

// The temporary folder added to TRUSTEDPATHS for one load. Whatever the link wrote into the variable
// goes back, in the form the CAD took, when the load is over or the call ends otherwise.
class TrustedFolder {
public:
    TrustedFolder() = default;
    // Covers an early exit; after an explicit Restore() it finds nothing left to do.
    ~TrustedFolder() { Restore(); }
    TrustedFolder(const TrustedFolder&) = delete;
    TrustedFolder& operator=(const TrustedFolder&) = delete;

    // Settles TrustedPathsMode at its first use and adds the folder when the mode allows it.
    void Add(const QString& folder);
    void Restore() noexcept;

private:
    // Records how the value was last accepted, so that it can be put back the same way; None means
    // the variable was not changed.
    enum class Form { None, ByRef, Text };
    bool Write(const QString& value, Form form);

    Form written_ = Form::None;
    QString old_;
};

bool TrustedFolder::Write(const QString& value, Form form)
{
    try {
        SetVariable(kTrustedPaths, form == Form::ByRef ? Variant::Ref(Variant(value)) : Variant(value));
        // Set only after the CAD took the value, so a refused attempt leaves nothing to restore.
        written_ = form;
        return true;
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TRUSTEDPATHS not taken %1 (%2)")
                     .arg(form == Form::ByRef ? QStringLiteral("as a variant") : QStringLiteral("as text"), Reason(e)));
        return false;
    }
}

// TrustedPathsMode 0 means not settled, 1 a value passed by reference, 2 plain text, and -1 that
// the folder is not added. The choice is kept in the settings, so later loads skip the trial.
void TrustedFolder::Add(const QString& folder)
{
    const CadLinkState& s = CadLink();
    try {
        if (s.settings.TrustedPathsMode == 0) {
            // Starts at -1 so that a variable that cannot be read is handled like SECURELOAD 0:
            // the mode becomes -1 and the paths stay untouched.
            int32_t secureLoad = -1;
            try {
                secureLoad = GetVariable(QStringLiteral("SECURELOAD")).toInt32();
            } catch (const std::exception& e) {
                DebugLog(QStringLiteral("SECURELOAD not read (%1)").arg(Reason(e)));
            }
            if (secureLoad <= 0) {
                SetTrustedPathsMode(-1);
                return;
            }
        }
        // Must be read before the first write, since Restore() writes this value back.
        old_ = GetVariable(kTrustedPaths).toString();
        const QString wanted = TrustedPathsWith(old_, folder);
        int32_t m = s.settings.TrustedPathsMode;
        // A refused reference turns m into -1, which lets the next step try text. Starting from
        // mode 0, a refusal followed by accepted text ends with m = 2; two refusals end with -1.
        if (m == 0 || m == 1)
            m = Write(wanted, Form::ByRef) ? 1 : -1;
        if ((m == -1 || m == 2) && Write(wanted, Form::Text))
            m = 2;
        if (m == -1)
            SetTrustedPathsMode(-1);
        else if (s.settings.TrustedPathsMode == 0)
            SetTrustedPathsMode(GetVariable(kTrustedPaths).toString() == wanted ? m : -1);
        // s refers to the live state, so this sees the mode that SetTrustedPathsMode() has just
        // stored.
        if (s.settings.TrustedPathsMode == -1) {
            DebugLog(QStringLiteral("The temporary folder cannot be added to TRUSTEDPATHS"));
            linkui::MessageDlg(QStringLiteral("Run ") + s.platform.CadName + QStringLiteral(" as Administrator, and enter command: SECURELOAD 0"),
                           linkui::MsgDlgType::Warning, linkui::mbOK);
        }
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TRUSTEDPATHS left alone (%1)").arg(Reason(e)));
        SetTrustedPathsMode(-1);
    }
}

void TrustedFolder::Restore() noexcept
{
    const Form form = written_;
    if (form == Form::None)
        return;
    // Cleared before the write, so a restore that fails is not tried again by the destructor.
    written_ = Form::None;
    try {
        SetVariable(kTrustedPaths, form == Form::ByRef ? Variant::Ref(Variant(old_)) : Variant(old_));
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TRUSTEDPATHS not put back (%1)").arg(Reason(e)));
    } catch (...) {
        // The destructor runs this and it is noexcept, so an exception of any other type must also
        // end here or the program would terminate.
        DebugLog(QStringLiteral("TRUSTEDPATHS not put back"));
    }
}

// The file route: the program written into temp + ".lsp" and loaded with waiting.
int LoadThroughFile(const QString& program)
{
    const CadLinkState& s = CadLink();
    // Declaration order matters: locals are destroyed in reverse, so the trusted folder goes
    // first, then the program file, then the reserved name.
    const QString temp = UniqueTempFileName();
    const os::FileGone reserved(temp); // outlives the program file
    const QString path = temp + QStringLiteral(".lsp");
    // Checked before anything is created, because the path travels inside a LISP string of the
    // load command.
    if (!cadtext::Sendable(cadtext::Target::LispString, path))
        return 0;
    ProgramFile file(path);
    if (!file.Write(os::ToCp1250(program))) {
        DebugLog(QStringLiteral("AutoLISP file %1 not written: nothing loaded").arg(path));
        return 0;
    }
    TrustedFolder trusted;
    // Needs automation, since the variable is read and written through the document object; mode
    // -1 skips the attempt.
    if (s.settings.useaxauto && !s.facts.IcadUseSendCommand && s.settings.TrustedPathsMode != -1)
        trusted.Add(QFileInfo(temp).absolutePath());
    // The command gets the name without ".lsp", though the file on disk has it. Waiting matters
    // because the path entry and the file are both removed afterwards.
    const int result = hookplane::SendCadCommandEx(LispLoadCommand(s.facts.CommandPrefix, s.platform.CadVersion, temp), true);
    trusted.Restore();
    // Without automation the CAD gets extra time to read the file before the destructor of
    // ProgramFile deletes it.
    if (!s.settings.useaxauto)
        SleepMs(kLispLoadSettleMs);
    return result;
}

} // namespace

// For cvNanoCad, prefix "P" and expression "(x)" give P, LSP, CR, E, CR, (x), CR. In the plain
// case no CR is added, so the expression must bring its own ending.
QString LispInlineCommand(const QString& prefix, int32_t version, const QString& expression)
{
    if (version == cvAcadLtNoVba)
        return prefix + QStringLiteral("_LISP") + CR + expression + ESC;
    if (version == cvNanoCad)
        return prefix + QStringLiteral("LSP") + CR + QStringLiteral("E") + CR + expression + CR;
    return prefix + expression;
}

QString LispLoadCommand(const QString& prefix, int32_t version, const QString& temp)
{
    // The CR is already part of load, which is why the cvNanoCad branch below adds none after it.
    const QString load = QStringLiteral("(load ") + cadtext::LispString(temp) + QStringLiteral(")") + CR;
    if (version == cvAcadLtNoVba)
        return prefix + QStringLiteral("_LISP") + CR + load + ESC;
    if (version == cvNanoCad)
        return prefix + QStringLiteral("LSP") + CR + QStringLiteral("E") + CR + load;
    return prefix + load;
}

QString TrustedPathsWith(const QString& old, const QString& folder)
{
    // The old value is kept in front: "C:\A" with folder "C:/T" becomes "C:\A;C:/T\;".
    return old + QLatin1Char(';') + folder + QStringLiteral("\\;");
}

int RunLisp(const QString& program)
{
    return GuardedCadCall("RunLisp", 0, [&] {
        const CadLinkState& s = CadLink();
        // Lives to the end of the call, so the load and the restoring of TRUSTEDPATHS both happen
        // with the link open.
        const CadLinkScope link;
        if (EvaluatedDirectly(program))
            return 1;
        // A program of exactly kInlineLispLimit characters already goes through the file.
        if (!s.settings.useaxauto && program.size() < kInlineLispLimit)
            return hookplane::SendCadCommandEx(LispInlineCommand(s.facts.CommandPrefix, s.platform.CadVersion, program), false);
        return LoadThroughFile(program);
    });
}

// These lines belong after the code that writes and closes the answer, as the reader takes the
// marker as the sign that the answer is complete.
QStringList MarkerLispLines(const QString& doneFile)
{
    QString path = doneFile;
    // A backslash starts an escape in an AutoLISP string, so C:\T\a is passed as C:/T/a.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return {QStringLiteral("(setq f2 (open ") + cadtext::LispString(path) + QStringLiteral(" \"a\"))"),
            QStringLiteral("(print \"OK\" f2)"), QStringLiteral("(close f2)")};
}

std::optional<QStringList> RunAnsweringLisp(const std::function<QString(const QString& answer, const QString& marker)>& program,
                                            const QString& caption)
{
    // The destructor removes both files on every way out, including the early returns below.
    struct Files {
        QString answer = UniqueTempFileName(), marker = UniqueTempFileName();
        ~Files()
        {
            QFile::remove(answer);
            QFile::remove(marker);
        }
    } files;
    // The answer is appended to: it starts empty.
    QFile::remove(files.answer);
    // Only 1 counts as run; with any other result no marker can be expected, so the wait is
    // skipped.
    if (RunLisp(program(files.answer, files.marker)) != 1)
        return std::nullopt;
    if (WaitForFile(files.marker, 2, caption, 1, 15, WithCadName("HookplaneNotResponding", "Program %s nie odpowiedział.")) < 1)
        return std::nullopt;
    QString text;
    // The size is bounded by kRowFile; an answer that cannot be read gives nullopt, as a failed
    // run or wait does.
    if (!ReadBoundedText(files.answer, bounds::kRowFile, text))
        return std::nullopt;
    return os::SplitLines(text);
}

ProgramFile::~ProgramFile()
{
    Remove();
}

bool ProgramFile::Write(const QByteArray& bytes)
{
    // Exclusive creation refuses an existing file, and created_ then stays false so that Remove()
    // does not delete a file made by someone else. If only the writing fails, created_ is true and
    // the partial file is still removed.
    created_ = os::CreateFileExclusive(path_);
    return created_ && os::WriteFileChecked(path_, bytes);
}

void ProgramFile::Remove()
{
    if (created_ && !QFile::remove(path_))
        DebugLog(QStringLiteral("AutoLISP file %1 could not be deleted").arg(path_));
    // Cleared even when the deletion failed, so a later call does not try again.
    created_ = false;
}

} // namespace hookplane
