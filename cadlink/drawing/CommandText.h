// The pieces of keyins and command lines that come from outside: names and texts made safe to type,
// and the number forms the drawing commands use.
#pragma once

#include <QString>

namespace hookplane {

// Fixed notation with `decimals` decimals and a point; a negative value that rounds to zero keeps its
// minus sign ("-0.000000").
QString FixedKeepSign(double value, int decimals);

// The text without control characters; with keepCr the carriage returns of a multi-line text stay.
QString WithoutControls(const QString& text, bool keepCr = false);

// A MicroStation level, cell or text style name: every ";" (which would end the keyin) becomes "_",
// control characters go.
QString UstnKeyinName(const QString& name);
// A level name: UstnKeyinName, and < > | ? . " * , = ' & made "_".
QString UstnLevelName(const QString& name);
// An AutoCAD-family layer name: control characters go (CR and ESC would answer or cancel prompts),
// and < > / " : \ ? , = | * become "_".
QString AcadLayerName(const QString& name);
// A name typed at an AutoCAD prompt: control characters go; a name with a blank is put in quotes.
QString AcadPromptName(const QString& name);

} // namespace hookplane
