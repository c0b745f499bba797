// VBA macro runs: the CAD loads the system's VBA project, runs one of its macros by qualified name
// ("Module.Procedure") and unloads the project again, through keyins, commands or the VBA members of
// the CAD's object model, as each platform offers them.
#pragma once

#include <QString>

namespace hookplane {

// 1 the macro was started (the texts were handed over, or the automation calls went through); 0 VBA
// macros are off, a text could not be handed over or a call failed; -100 the platform runs no VBA.
int RunVbaMacro(const QString& name);

// The drawing module's name as the IntelliCAD family's VBA knows it: "ThisDrawing.X" is the bare "X",
// and on ZwCAD "ThisDocument.X". Other names are left as they are.
QString IcadMacroName(const QString& name);
QString ZwCadMacroName(const QString& name);

} // namespace hookplane
