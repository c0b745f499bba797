// The macros of the system's VBA project in the CAD that the main window runs beside the rasters: the
// grid generator's drawing ("ThisDrawing.DrawGrid", its request in "Hookplane_in.tmp") and
// MicroStation's product check ("ReraviVaze.UstnCheck", its answer in "Sheetsmith_out.tmp").
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Writes the grid's request lines, runs the macro and deletes the request. False, with the request
// file's name and the cause, when the request could not be written (nothing is run).
bool CadDrawGridByMacro(const QStringList& request, QString& requestFile, QString& error);

// The lines of the product check's answer; nullopt when the project wrote none.
std::optional<QStringList> CadUstnProjectCheck();
