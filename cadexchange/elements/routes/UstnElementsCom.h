// MicroStation V8's element dump written through its object model, for the versions that run no BASIC
// macros: the same blocks the element dump reader reads, one per element with its components nested.
#pragma once

#include "cadlink/CadLinkState.h"

#include <QByteArray>
#include <QString>

namespace elements::routes {

// Writes the dump of the mode into the file: 0 the active model (or, with a reference index, that
// attachment), 1 the selection, 2 the level of the model's last element, 3 the element the user picks
// (subject the prompt; X, Y, Z the picked point, X the northing), 4 the element whose identity the
// subject is. Adding 10 writes types and geometry only. An element that fails is left out and logged;
// when the dump cannot be made at all the file is removed. Expects an open link.
void DumpUstnElementsCom(const QString& dumpPath, const QString& reference, const QString& subject, double& X, double& Y,
                         double& Z, int mode);

// One element's block with its components (CR LF lines); raises when a member without a fallback fails.
QByteArray UstnElementBlock(int depth, const CadObject& element, bool withProperties, bool withoutXData);

// The type number written for the object model's type: the listed types as they are, others 255.
int MapUstnElementType(int type);
// A real as the dump writes it: 23 characters, " 1.23450000000000E+0002".
QByteArray UstnDumpReal(double value);
// The justification of a text whose style reports none (above 100): from where the origin of a text
// made like it lies in that text's range, h being the text's height.
int DeriveUstnJustification(double lowX, double lowY, double highX, double highY, double x0, double y0, double h);

} // namespace elements::routes
