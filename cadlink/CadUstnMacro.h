// MicroStation BASIC macros that the link writes into the temporary folder and has MicroStation run with
// the "MACRO" keyin: the texts (pure functions), the macro and marker files, RunUstnMacro with its short
// forms, the queue wait of a run without a completion marker, and the version read through a macro.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace hookplane {

// --- Texts ---

// Whether the last line, trimmed and upper-cased, is "END SUB".
bool EndsWithEndSub(const QStringList& lines);
// The program with its last line made empty and followed by the lines that print 123 into the marker.
QStringList WithCompletionLines(QStringList lines, const QString& marker);
// wait.bas: prints 123 into the marker.
QStringList QueueWaitMacro(const QString& marker);
// Prints MbeSession.msVersion into the answer file.
QStringList VersionQueryMacro(const QString& answerFile);
// A macro file's bytes: each line in Windows-1250, ended by CR LF. Throws cadtext::TextRefused when a line
// holds a control character or a character outside Windows-1250.
QByteArray MacroFileBytes(const QStringList& lines);

// The first line of an answer file (UTF-8, or Windows-1250 when it is not valid UTF-8).
QString AnswerFirstLine(const QByteArray& bytes);
// MicroStation's version text as a number: "08.11.09.357" and "Version 08.11.09.357" give 8.1109357;
// 0 for a text under two characters, one without a number, or a number beyond a float.
float UstnVersionNumber(QString text);

// --- Files in the temporary folder ---

QString CompiledMacroFile(); // vtustnc.ba, MicroStation's compiled form
QString MacroSourceFile();   // vtustnc.bas
QString MacroBreakFile();    // vtustnc.bab, also the grid drawing's break file
QString QueueWaitFile();     // wait.bas
QString QueueWaitMarker();   // wait.bas.tmp

// --- Runs ---

// "Komunikacja z <CAD>..." (message HookplaneconMsg).
QString StandardWaitCaption();

// Writes the lines as vtustnc.bas and starts it. Without wait: 1 started. With wait and a last line
// "End Sub": the completion lines are appended to `lines` and the answer is WaitForFile's on the marker
// (0 aborted or timed out, which leaves the break marker); with wait and no such line: the queue wait,
// then 1. 0 when the CAD is not MicroStation, its version is 10 or later, the old macro is still held,
// the temporary folder cannot stand in the macro's quoted strings, or a call failed.
int RunUstnMacro(QStringList& lines, bool wait, const QString& caption, int options, int limitSeconds,
                 const QString& secondText);
// Waited, with the standard caption, options 1 and 12 seconds.
int RunUstnMacroWait(QStringList& lines);
int RunUstnMacroWait(QStringList&& lines);
// Whether MicroStation has let go of the macro's files (vtustnc.bas and vtustnc.ba), which it holds while
// a run of the macro goes on: deletes them, trying once more after a second; false while it still holds
// them. The completion marker tells only that one run has ended: another run of the same file may
// still be rewriting the files the macro writes.
bool UstnMacroLetGo();
// A waited macro's run and the answer file it writes.
struct UstnMacroAnswer {
    int ran = 0;       // RunUstnMacroWait's answer
    bool read = false; // the answer file was there and read within its bound
    QByteArray bytes;
};
// Runs the waited macro and reads its answer file within maxBytes, but only once MicroStation has let go
// of the macro: until then another run of it (a keyin still queued, a retried call) may be rewriting the
// answer. The answer file goes in every case.
UstnMacroAnswer RunUstnMacroForAnswer(QStringList lines, const QString& answer, qint64 maxBytes);
// Started without wait.
int StartUstnMacro(QStringList lines);
// Runs wait.bas behind the macros queued before it; over DDE waits for its marker.
void WaitUstnMacroQueue();

// The first line the version macro wrote; empty when the CAD did not answer.
QString UstnVersionTextByMacro();

} // namespace hookplane
