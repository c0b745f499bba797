// One text, single-line or multi-line (a carriage return makes it multi-line), placed with the
// current text parameters. The point comes in the system's axes; the CAD gets (y, x, z).
#pragma once

#include <QString>

namespace hookplane {

// The texts; a text the rules of cadlink/texts refuse throws TextRefused.
// MicroStation's place-text keyin, the text a Keyin (no ";", which would end the keyin).
QString UstnTextKeyin(double X, double Y, double Z, const QString& text);
// The text as the AutoCAD family's text prompt takes it: one line, its line breaks made blanks, or for
// a multi-line text its lines, each an AcadTextAnswer, joined by CR.
QString AcadTextTyped(const QString& text, bool multiLine);
// The AutoCAD family's text command: "_-TEXT" (or "_TEXT" for a multi-line text), the justification
// option, the point, the height prompt's Enter when the style has no fixed height, rotation and the
// typed text (AcadTextTyped).
QString AcadTextCommand(double X, double Y, double Z, const QString& typed, int justification, double activeAngle,
                        bool multiLine, bool heightPrompt);
// The AutoLISP that takes the fixed height off the current text style.
QString StyleHeightResetLisp();

} // namespace hookplane
