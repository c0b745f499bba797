// MicroStation's keyin stream, behind CadInputQueue.SendKeyIn/SendCommand, MbeSendCommand, DDE
// "Ustn"/"keyin" and the BASIC library: keyins split at ";" (not inside double quotes); "@file" runs
// the keyins of the file; "MACRO path" compiles and runs a BASIC macro, holding the source and its
// compiled form locked while it runs; "VBA LOAD/RUN/UNLOAD"; "xy=" and "reset" are input to the active
// command. Any other keyin becomes the active command, which takes the data points that follow: fence,
// line, smart line, cell, text and raster placement change the drawing, the rest are journalled.
#pragma once

#include "cadsim/basic/Interpreter.h"
#include "cadsim/basic/Session.h"
#include "cadsim/objects/SimState.h"
#include "platform/os/FileLock.h"

#include <QObject>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace cadsim {

class KeyinStream {
public:
    explicit KeyinStream(SimState& sim);
    ~KeyinStream();
    KeyinStream(const KeyinStream&) = delete;
    KeyinStream& operator=(const KeyinStream&) = delete;

    // A keyin line as sent, in Windows-1250.
    void Run(const QByteArray& bytes);
    void Run(const QString& line);

    basic::UstnSession& session() { return session_; }
    const QString& activeCommand() const { return command_; }
    // Settings the immediate keyins set ("ACTIVE ANGLE" -> "90.00000000", "TH" -> "2.5").
    const std::map<QString, QString>& settings() const { return settings_; }
    // The limits every macro runs with (the step limit ends an endless loop).
    basic::RunLimits& limits() { return limits_; }
    // Whether the files of the last macro are still held.
    bool HoldsMacroFiles() const { return !locks_.empty(); }
    void ReleaseMacroFiles() { locks_.clear(); }

private:
    void One(const QString& keyin);
    void DataPoint(const Point3& p, int view);
    void Reset();
    void StartDefault();
    void Macro(const QString& path);
    void Vba(const QString& verb, const QString& argument);
    void Start(const QString& command);
    void Error(const QString& text);
    void AddElement(Element e);

    SimState& sim_;
    basic::UstnSession session_;
    basic::RunLimits limits_;
    QString command_;               // as sent, trimmed
    QString commandKey_;            // upper-cased, single blanks
    std::vector<Point3> points_;    // the active command's data points
    QString pendingText_;           // the text that Place Text places next
    std::map<QString, QString> settings_;
    std::vector<os::FileLock> locks_;
    std::shared_ptr<int> alive_;    // lets a late timer know the stream is gone
    int depth_ = 0;                 // nested "@file" and MACRO
    // The drawing as "MARK" found it, which "UNDO MARK" brings back.
    struct Mark {
        int serial = 0;
        std::vector<Element> elements;
        std::vector<Raster> rasters;
    };
    std::optional<Mark> mark_;
    void SetMark();
    void UndoMark();
};

} // namespace cadsim
