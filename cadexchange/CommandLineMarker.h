// The AutoCAD-family command line runs what it is sent in turn: a marker program sent behind a command
// writes its marker once the CAD has run that command, which tells the command's end without automation.
#pragma once

#include <QString>
#include <QStringList>

namespace exchange {

// The marker program: hookplane::MarkerLispLines, each line ended by "\r".
QString MarkerLisp(const QString& doneFile);
// Sends the marker program behind what the CAD was sent last and waits for its marker (the wait window
// after 15 seconds); the marker is removed on every way out. False when the CAD did not take the program,
// or did not answer (logged as "<operation>: the CAD did not answer after <command>").
bool CommandLineRan(const char* operation, const char* command);

} // namespace exchange
