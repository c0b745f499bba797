// Generated AutoLISP: RunLisp, the one way the link has an AutoCAD-like CAD evaluate AutoLISP, by
// direct evaluation over automation, typed into the command line, or loaded from a temporary ".lsp"
// file (with the temporary folder trusted for the load where the CAD's secure-load setting needs it),
// and the command texts it types.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

namespace hookplane {

// Opens the link itself and closes it when it opened it (no EnsureCadInit). Answers 1 evaluated or
// handed over, 0 not (also when the CAD or the automation layer raised, logged), otherwise what the
// command channel answered for the typed or load command.
int RunLisp(const QString& program);

// The texts RunLisp types; `prefix` is the CommandPrefix, `version` the CadVersion.
// An expression typed at the command line: wrapped in "_LISP" for AutoCAD LT (121), in "LSP" "E" for
// nanoCAD (250).
QString LispInlineCommand(const QString& prefix, int32_t version, const QString& expression);
// The command that loads temp + ".lsp"; the name goes without its extension, every "\" doubled.
QString LispLoadCommand(const QString& prefix, int32_t version, const QString& temp);
// TRUSTEDPATHS with the folder (given without a trailing separator) added for the load.
QString TrustedPathsWith(const QString& old, const QString& folder);

// "OK" into doneFile (the path as AutoLISP opens it, with "/"), one expression a line: also the last
// lines of a program that marks its own end.
QStringList MarkerLispLines(const QString& doneFile);
// Runs a program that writes its answer file and then "OK" into a marker, and waits for the marker's
// content under the caption (the marker exists from the start: UniqueTempFileName makes it). The
// answer's lines, both files deleted; nullopt when the CAD did not finish.
std::optional<QStringList> RunAnsweringLisp(const std::function<QString(const QString& answer, const QString& marker)>& program,
                                            const QString& caption);

// The program file: created exclusively, removed on every way out.
class ProgramFile {
public:
    explicit ProgramFile(QString path) : path_(std::move(path)) {}
    ~ProgramFile();
    ProgramFile(const ProgramFile&) = delete;
    ProgramFile& operator=(const ProgramFile&) = delete;

    bool Write(const QByteArray& bytes);
    // Deletes the file now (the destructor then has nothing left to do).
    void Remove();

private:
    QString path_;
    bool created_ = false;
};

// Expressions this long or longer go through a file when typed without automation.
inline constexpr int kInlineLispLimit = 100;
// Without automation the load is given this long before its file is deleted.
inline constexpr int kLispLoadSettleMs = 500;

} // namespace hookplane
