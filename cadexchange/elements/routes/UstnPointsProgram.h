// The MicroStation BASIC program that writes a points file: the vertices, positions and names of the
// design file's elements of one kind, from the whole file or from the selection (else the fence).
#pragma once

#include <QString>
#include <QStringList>

namespace elements::routes {

// The program's lines; file is the points file's full path (already checked to fit in a string literal).
QStringList UstnPointsProgram(const QString& file, int kind, int scope);

} // namespace elements::routes
