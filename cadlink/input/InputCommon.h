// What the input routes share: the answer files in the temporary folder, the waits for them, the
// macro start pause, the end of the CAD's command, and the CAD points of the AutoCAD and IntelliCAD
// families (MakeCadPoint, ReadCadPoint).
#pragma once

#include "cadlink/drawing/Elements.h"

#include "cadlink/CadLink.h"
#include "cadlink/CadLinkState.h"

#include <QByteArray>
#include <QString>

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

// TurboCAD, DesignCAD and CorelDRAW: the link opened, the window in front, the objects refreshed
// when the link was open already.
class OtherCadScope {
public:
    OtherCadScope();

private:
    CadLinkScope link_;
};

// The pause before a generated macro is started: 100 ms with automation, 300 ms without.
void PauseBeforeMacro();
// WaitForFile for content, silently for `limitSeconds`, then the window with the translated message.
int WaitForAnswer(const QString& file, const QString& caption, int limitSeconds, const char* key, const char* defaultText);
// The same with the window's text as it is.
int WaitForAnswer(const QString& file, const QString& caption, int limitSeconds, const QString& text);
// Ends the CAD's active command (StartDefaultCommand with cancel).
void CancelCadCommand();

// CAD points are made and read as the drawing routines do.
using hookplane::MakeCadPoint;
using hookplane::ReadCadPoint;

} // namespace hookplane::input
