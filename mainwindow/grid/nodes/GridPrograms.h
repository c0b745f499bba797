// What the grid generator hands to the CAD and to files: the MicroStation BASIC programs (cells and
// numbers in parts of at most 200 nodes, crosses as one looping program), the parameter lines of the
// CAD-side VBA macro, and the text export of the numbered nodes.
#pragma once

#include "mainwindow/grid/nodes/GridNodes.h"

#include <QString>
#include <QStringList>
#include <functional>

// Grid kinds: 0 cells or blocks, 1 crosses, 2 numbers, 3 sheet division, 9 the text export.
enum TGridKind : int { gkCells = 0, gkCrosses = 1, gkNumbers = 2, gkSheets = 3, gkExport = 9 };

// The most nodes of one MicroStation program part.
inline constexpr int kGridMacroPart = 200;

// The programs write numbers with 3 decimals, more when the grid's corner, step or the crosses' arms
// need them (a step under a thousandth of a unit).
//
// Kinds 0 and 2 on MicroStation: walks the nodes in rows of constant X and hands each closed part to
// run (false: stop). broken is asked before each part is run (true: that part is not run) and at each
// row end. Answers true when every node was handed over and run; false at once, nothing run, when the
// prefix cannot be part of a keyin (logged).
bool GridUstnParts(const TGridNodes& nodes, int kind, const QString& prefix, const std::function<bool()>& broken,
                   const std::function<bool(const QStringList& lines)>& run);

// Kind 1 on MicroStation: one program that loops over the nodes by whole indices, looking for the
// break file at each new column of easting. Empty when the break file's name cannot stand in a BASIC
// string (logged).
QStringList GridUstnCrosses(const TGridNodes& nodes, const QString& breakFile);

// The ten lines of "Hookplane_in.tmp" for the macro "ThisDrawing.DrawGrid" (line ends inside the block
// name or the prefix become blanks, so there are always ten).
QStringList GridVbaRequest(int kind, const TGridNodes& nodes, const QString& block, const QString& prefix,
                           const QString& breakFile);

// One line per node in the macro numbering: prefix and number, X and Y with 3 decimals, CR LF; the
// file is written under a temporary name and renamed over the target, which stays as it was when
// anything fails (error set).
bool WriteGridExport(const QString& target, const TGridNodes& nodes, const QString& prefix, QString* error);
