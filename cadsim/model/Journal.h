// The simulated CAD's journal: one stable line for each member call, command, keyin, DDE event, window
// message, macro run and file written, so that tests can compare a whole session.
//
//   call Application.ActiveDocument get() -> Document[plan.dwg]
//   call Document[plan.dwg].GetVariable call("CMDACTIVE") -> 0
//   command "_-VBARUN \"x.dvb!ThisDrawing.VbaCheck\"\r"
//   keyin "VBA RUN ReraviVaze.GetRaster"
//   dde Ustn|keyin "MACRO vtustnc.bas"
//   window MstnTop raise
//   macro ThisDrawing.GetDrawingBoundingBox
//   file Hookplane_out.tmp
#pragma once

#include "platform/os/Variant.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace cadsim {

// Shortest text that reads back as the same double, always with a "." or an exponent.
QString FormatNumber(double value);
// A text in double quotes with \" \\ \r \n \t \e and \xNN for the other control characters.
QString QuoteText(const QString& text);
// Bytes in double quotes: printable ASCII as it is, the rest escaped as above or \xNN.
QString QuoteBytes(const QByteArray& bytes);
// A value as the journal writes it; objects are named by `nameObject` ("object" when it answers empty).
QString FormatValue(const Variant& value, const std::function<QString(const Variant&)>& nameObject = {});

class Journal {
public:
    void Add(const QString& line);
    const QStringList& Lines() const { return lines_; }
    QString Text() const; // the lines, each ended by LF
    void Clear() { lines_.clear(); }
    // Also appends each new line to the file (LF after each, UTF-8); false when it cannot be opened or written;
    // a later write that fails ends the file.
    bool WriteTo(const QString& path);

private:
    // Appends a line to the file; a failed write or flush closes the file.
    void AppendToFile(const QString& line);

    QStringList lines_;
    std::unique_ptr<QFile> file_;
};

} // namespace cadsim
