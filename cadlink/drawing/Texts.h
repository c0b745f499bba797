// One text, single-line or multi-line (a carriage return makes it multi-line), placed with the
// current text parameters. The point comes in the system's axes; the CAD gets (y, x, z).
#pragma once

#include <QString>
#include <optional>

namespace hookplane {

// MicroStation's place-text keyin; none for a text holding ";", which would end the keyin.
std::optional<QString> UstnTextKeyin(double X, double Y, double Z, const QString& text);
// The AutoCAD family's text command: "_-TEXT" (or "_TEXT" for a multi-line text), the justification
// option, the point, the height prompt's Enter when the style has no fixed height, rotation and text.
QString AcadTextCommand(double X, double Y, double Z, const QString& text, int justification, double activeAngle,
                        bool multiLine, bool heightPrompt);
// The AutoLISP that takes the fixed height off the current text style.
QString StyleHeightResetLisp();

int DrawCadText(double x, double y, double z, const QString& text);

} // namespace hookplane
