// The AutoLISP texts and typed commands of the AutoCAD and IntelliCAD raster routes, and the reading
// of what the listing programs write. Pure functions of their arguments: names and paths go in as the
// CAD is to see them and are quoted here.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace family::acad {

// Every IMAGE entity's handle and the values of its groups 11, 12 and 13 into listFile, then "OK"
// into doneFile (the paths as AutoLISP opens them, with "/"). Each line ends in "\r".
QString ListingLisp(const QString& listFile, const QString& doneFile);
// The same for a link without the document object: each entry goes on with the insertion point (group
// 10) and the file of the image's definition (group 1 of the IMAGEDEF that group 340 names).
QString PlacedListingLisp(const QString& listFile, const QString& doneFile);
// The same six values of the one image of the handle into answerFile, then "OK" into doneFile.
QString PlacementLisp(const QString& answerFile, const QString& doneFile, const QString& handle);
// "_-image" "_a" with INSUNITS 0 meanwhile: the file, the insertion point (easting, northing, 0), the
// scale factor (the width) and the rotation in degrees (radians given). The command sizes the height by
// the pixel count; with rowHeight above 0 the new image's v-vector (group 12) is then set to rowHeight
// units along the rotated up axis, so the height follows the raster's own pixels. An image that was
// there before the command is never changed. With an answer file the program writes into it "1" when
// the command added an entity, else "0", and then marks doneFile.
QString AttachLisp(const QString& path, double easting, double northing, double scale, double rotation, double rowHeight,
                   const QString& answerFile = {}, const QString& doneFile = {});
// "_-image" "_d" with the image definition's name.
QString DetachLisp(const QString& name);
// The same typed at the command line, the name quoted so a blank does not end it.
QString DetachCommand(const QString& name);
// The image definition removed from the drawing's image dictionary (no line end).
QString DictRemoveLisp(const QString& name);
// The image library: imgdetach (definitions matching a pattern and their images removed), imgloadstat
// (their loaded flag set) and fixlist (the definition's points of groups 10 and 11 made 2D).
QString ImageLibraryLisp();

// One image as the listing wrote it: its handle and one pixel's vectors along the columns (u) and the
// rows (v), and its size in pixels.
struct ImageVectors {
    QString handle;
    double ux = 0, uy = 0, vx = 0, vy = 0, w = 0, h = 0;
    // From the placed listing only: the insertion corner in the drawing's axes and the image's file.
    bool placed = false;
    double x0 = 0, y0 = 0;
    QString file;
};
// The listing's file: an empty first line, then per image its handle and the six numbers, one a line
// (with `placed`, then the corner's two numbers and the file as AutoLISP prints a text, "nil" for
// none). Only whole entries of finite numbers count; `dropped` (when given) names the others and a
// short tail, one a line, its lines joined by "|".
QList<ImageVectors> ReadImageList(const QStringList& lines, QString* dropped = nullptr, bool placed = false);
// The placement's file: an empty first line, then the six numbers; nullopt when it is short or a
// number is not a finite number.
std::optional<ImageVectors> ReadImageVectors(const QStringList& lines);

} // namespace family::acad
