// Readers of the answer files that the input programs leave in the temporary folder (8-bit text, lines
// ended by CR LF or LF). They are strict: a short file, or a line where a number belongs that is not
// one, answers "not done" (false), never zeros taken as coordinates. Only the polygon lists end at a
// bad line and keep the vertices before it. Coordinates come back in the system's axes (X northing,
// Y easting) unless a reader says otherwise.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace hookplane::input {

struct AnswerPoint {
    double X = 0, Y = 0, Z = 0;
};

// The file's lines, each without its line end; a last line end adds no empty line.
QStringList AnswerLines(const QByteArray& bytes);

// The BASIC point file: the point's y, x and z, one a line.
bool ReadUstnPointFile(const QByteArray& bytes, AnswerPoint& point);
// The AutoLISP point answer: a line "x y z" in double quotes, after an empty line; "nil" when cancelled.
bool ReadLispPointFile(const QByteArray& bytes, AnswerPoint& point);
// The BASIC corners: x and y of the first corner, then of the second (two numbers: a reset after the first).
bool ReadUstnRectFile(const QByteArray& bytes, AnswerPoint& first, AnswerPoint& second);
// The AutoLISP corners: one line "x1 y1 x2 y2" in double quotes; "nil" when cancelled.
bool ReadLispRectFile(const QByteArray& bytes, AnswerPoint& first, AnswerPoint& second);
// The BASIC fence vertices, x then y for each, to the end or to the first bad line.
std::vector<AnswerPoint> ReadUstnShapeFile(const QByteArray& bytes);
// The AutoLISP vertices, x, y and z for each, to an empty line, "nil" or the first bad line.
std::vector<AnswerPoint> ReadLispShapeFile(const QByteArray& bytes);

// The BASIC pick: file position, x, y, z and the element's file number ("0": the active model).
struct UstnPick {
    int32_t filePos = 0;
    AnswerPoint point;
    QString modelRef; // empty for the active model
};
bool ReadUstnPickFile(const QByteArray& bytes, UstnPick& pick);
// The AutoLISP pick: the handle, then x, y and z, each in AutoLISP's print form; "nil" when nothing was picked.
bool ReadLispPickFile(const QByteArray& bytes, QString& handle, AnswerPoint& point);

// The BASIC selection answer: points as y and x lines; at least two give the box.
bool ReadUstnSelectionFile(const QByteArray& bytes, double& minX, double& minY, double& maxX, double& maxY);
// Four numbers, one a line: smallest northing, smallest easting, largest northing, largest easting.
bool ReadExtentsNumbers(const QStringList& lines, double& minX, double& minY, double& maxX, double& maxY);
// "Hookplane_out.tmp": a count above 0, then the four extents.
bool ReadVbaExtentsFile(const QByteArray& bytes, double& minX, double& minY, double& maxX, double& maxY);

} // namespace hookplane::input
