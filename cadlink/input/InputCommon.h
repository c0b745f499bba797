// What the input routes share: the answer files in the temporary folder, the waits for them, the
// macro start pause, the end of the CAD's command, and the CAD points of the AutoCAD and IntelliCAD
// families (MakeCadPoint, ReadCadPoint).
#pragma once

#include "cadlink/drawing/Elements.h"
#include "cadlink/input/AnswerFiles.h"

#include "cadlink/CadLinkScope.h"
#include "cadlink/CadLinkState.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <optional>
#include <vector>

namespace hookplane::input {

// The file's bytes, and the file deleted; `exists` tells whether there was one.
QByteArray TakeFile(const QString& path, bool* exists = nullptr);
void RemoveFile(const QString& path);

// Deletes the file when the scope ends, on every path out of a route.
class FileRemover {
public:
    explicit FileRemover(QString path) : path_(std::move(path)) {}
    ~FileRemover() { RemoveFile(path_); }
    FileRemover(const FileRemover&) = delete;
    FileRemover& operator=(const FileRemover&) = delete;

private:
    QString path_;
};

// Whether the link reached the CAD when it was opened. A route stops when it did not: the opening
// told the user already, and every further call would open the link and tell again.
bool CadReached();

// TurboCAD, DesignCAD and CorelDRAW: the link opened, the window in front, the objects refreshed
// when the link was open already; nothing more when the CAD was not reached.
class OtherCadScope {
public:
    OtherCadScope();
    bool reached() const { return reached_; }

private:
    CadLinkScope link_;
    bool reached_ = false;
};

// The pause before a generated macro is started: 100 ms with automation, 300 ms without.
void PauseBeforeMacro();
// Whether the CAD that the link talks to has gone: the process of its application object, or the
// server of the DDE conversation, ended.
bool CadProcessGone();
// WaitForFile for content, silently for `limitSeconds`, then the window with the translated message;
// a wait for the user, so without an end of its own, but over at once when the CAD's process goes.
int WaitForAnswer(const QString& file, const QString& caption, int limitSeconds, const char* key, const char* defaultText);
// The same with the window's text as it is.
int WaitForAnswer(const QString& file, const QString& caption, int limitSeconds, const QString& text);
// The CAD's default command started once a route has its answer (with cancel: the active command
// ended); the answer stands without it, so an error raised there is logged, never raised.
void StartDefaultCommandAfterwards(bool cancel);
// Ends the CAD's active command (StartDefaultCommandAfterwards with cancel).
void CancelCadCommand();

// The AutoLISP handshake of a pick on the AutoCAD and IntelliCAD families: the CAD idle, the input program
// sent (with its definitions the first time, as the pick state's `sent` remembers), the command started,
// its answer file waited for. The answer file's bytes; nothing when a step before the wait failed.
std::optional<QByteArray> LispPickAnswer(const QString& prompt, bool CadPickState::*sent, QStringList (*definitions)(),
                                         const char* command, const char* waitKey, const char* waitText);

// TurboCAD's interactive pick of `kind` (0 a point, 1 a rectangle): the world points of the picked
// graphic's vertices at `items`, each vertex's own Z or 0; an error inside raises.
std::vector<AnswerPoint> TurboPickInteractive(int32_t kind, std::initializer_list<int32_t> items, bool withZ);

// CAD points are made and read as the drawing routines do.
using hookplane::MakeCadPoint;
using hookplane::ReadCadPoint;

} // namespace hookplane::input
