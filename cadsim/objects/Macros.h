// The CAD-side VBA projects: loaded when their file exists, their macros played by name (VBA is not
// interpreted), each writing its exchange files in the private temporary folder, CR LF, Windows-1250.
#pragma once

#include "cadsim/objects/SimState.h"

namespace cadsim {

// Loads a project file; raises as the CAD does when the file is missing.
void LoadProject(SimState& sim, const QString& path);
void UnloadProject(SimState& sim, const QString& path);

// Runs "project!Module.Procedure", "Module.Procedure" or "Procedure" from the loaded projects; raises
// as the CAD does when no loaded project has the macro. A failing VBA runs it without effect.
void RunMacro(SimState& sim, const QString& name);

// The loader projects' macro: registers the CAD's application object with the connector (version 0,
// 21 for the IntelliCAD family, 12 otherwise).
void PlayAddCadApp(SimState& sim, const QString& name);

// Writes a file in the private temporary folder: the lines, CR LF after each, in Windows-1250 (or
// garbage when `garbage` is set); journalled.
void WriteExchangeFile(SimState& sim, const QString& name, const QStringList& lines, bool garbage = false);
// The same at a full path.
void WriteFileLines(SimState& sim, const QString& path, const QStringList& lines, bool garbage = false);

} // namespace cadsim
