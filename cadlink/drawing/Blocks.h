// Blocks and cells placed at a point with a uniform scale and the active angle; the drawing's block
// names. A name of the AutoCAD family may be a drawing file, found as given or in BlockFolder.
#pragma once

#include <QString>

namespace hookplane {

// Where the block of a name comes from: the block name (the file-name part) and the block file
// (empty when none exists). Tried: the name as a file, BlockFolder + name, then with ".DWG", ".DXF",
// ".dwg", ".dxf"; a file that differs from the name only in case is found too (the CAD's file system
// ignores case), and is named as spelled.
struct BlockSource {
    QString path;
    QString blockName;
    QString file;
};
BlockSource ResolveBlock(const QString& name, const QString& blockFolder);

// The texts; a name the rules of cadlink/texts refuse throws TextRefused.
QString UstnCellKeyin(double X, double Y, double Z, double scale, const QString& cell);
// The insert command with the CAD's point; the name as INSERT's file prompt takes it (AcadFileAnswer).
QString AcadInsertCommand(const QString& prefix, bool lispInsert, const QString& name, double X, double Y, double Z,
                          double scale, double activeAngle);

bool CadBlockExists(const QString& name);

} // namespace hookplane
