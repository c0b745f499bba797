// The programs that the input routes have the CAD run: MicroStation BASIC macros (as lines) and
// AutoLISP programs (as the text RunLisp takes). Pure functions of their arguments; file names go in
// as the CAD is to see them.
#pragma once

#include <QString>
#include <QStringList>

namespace hookplane::input {

// Prompts and file names go into the programs by the rules of cadlink/texts: a text that a rule refuses
// raises cadtext::TextRefused.

// The two assignments every AutoLISP input command starts with, each ended by "\r": the prompt after a
// line break into vt_msg, the answer file (its "\" made "/") into vtfp.
QString LispInputVariables(const QString& prompt, const QString& answerFile);

// --- MicroStation BASIC ---

// One click: "ok" or "break" into the state file, the point's y, x and z into the point file.
QStringList UstnPointMacro(const QString& prompt, const QString& stateFile, const QString& pointFile);
// The fence polygon: x and y of each vertex into the point file, "123" into the done file at the end.
QStringList UstnShapeMacro(const QString& pointFile, const QString& doneFile);
// Two corners through the fence tool: x and y of each into the result file, "123" into the marker.
QStringList UstnRectMacro(const QString& prompt, const QString& resultFile, const QString& markerFile);
// The element pick: file position, x, y, z and the file number into the result file, "123" into the marker.
QStringList UstnPickMacro(const QString& prompt, const QString& resultFile, const QString& markerFile);
// The pan to a point with a prompt; x and y are the number texts as they go into the macro.
QStringList UstnZoomCenterMacro(const QString& prompt, const QString& view, const QString& x, const QString& y);
// The vertices of the first selected element, or two corners of the last shape, as y and x lines.
QStringList UstnSelectionExtentMacro(const QString& answerFile);
// The range of every element of the design file: xmin, ymin, xmax, ymax (northing first).
QStringList UstnDrawingExtentsMacro(const QString& answerFile);

// --- AutoLISP definitions (each line of the list is sent followed by "\r") ---

QStringList LispPointDefinitions();
// Writes the vertices in click order, each coordinate with six decimals.
QStringList LispShapeDefinitions();
QStringList LispRectDefinitions();
QStringList LispPickDefinitions();

// The two variable lines, then, when `definitions` is set, the definitions; every line ends with "\r".
QString LispInputProgram(const QString& prompt, const QString& answerFile, const QStringList& definitions);

} // namespace hookplane::input
