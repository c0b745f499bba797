// The points file through which control points come from the drawing: its export, and its lines
// (fields separated by one blank, coordinates in the CAD's own axes, x easting and y northing, with
// six decimals).
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Writes the points of the drawing's lines (kind 1) or texts (kind 2) of the scope (1 selected,
// 2 last edited layer) into a new file in the temporary folder and sets path to it; no file is made
// when nothing was read (the path then keeps its value). 1 when the export ran (also without a CAD),
// -100 when the platform has no export of that kind.
int ExportCadPointsFile(QString& path, int kind, int scope);

namespace exchange {

// Vertex number, x, y, z, level and, when given, a blank and the element's identifier (an empty one
// too: the line then ends in the blank).
QString PointsVertexLine(int vertex, double x, double y, double z, const QString& level, const std::optional<QString>& id);
// x, y, z, level and, when given, a blank and the identifier; a name line (the text) follows it for texts.
QString PointsPositionLine(double x, double y, double z, const QString& level, const std::optional<QString>& id);
// A text or name as one name line: each line break (CR LF, CR or LF) becomes ";", and a character the
// file's code page lacks becomes "?".
QString PointsNameLine(const QString& text);

// The lines of a points file, read as Windows-1250 (its bytes may also happen to be valid UTF-8);
// nullopt when it cannot be read or is past the bound of a file of rows.
std::optional<QStringList> ReadPointsFile(const QString& path);

} // namespace exchange
