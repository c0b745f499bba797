// The simulated CAD's reading of an ASCII DXF file: its group-code/value pairs, the entities and objects
// they make (each from its group 0 to the next) with the section each lies in, and the image the file
// places (the first IMAGE entity with the file of the IMAGEDEF it names by handle).
#pragma once

#include "cadsim/model/Drawing.h"

#include <QString>
#include <optional>
#include <vector>

namespace cadsim {

struct DxfGroup {
    int code = 0;
    QString value; // the value's line as the file holds it
    friend bool operator==(const DxfGroup&, const DxfGroup&) = default;
};

// The text's lines two by two: a code (a whole number, blanks around it allowed) and its value; a last
// code without a value is left out. nullopt when a code is not a number.
std::optional<std::vector<DxfGroup>> DxfGroups(const QString& text);

// An entity, table record or object: the type its group 0 names and the groups that follow it.
struct DxfEntity {
    QString type;    // without the blanks around it
    QString section; // the name of the SECTION it lies in (its group 2); empty outside one and for the markers
    std::vector<DxfGroup> groups;

    // The value of its last group of the code without the blanks around it; empty when it has none.
    QString Value(int code) const;
    bool Has(int code) const;
};

// Every group 0 of the text in order; the groups before the first one are left out. nullopt when a code
// is not a number.
std::optional<std::vector<DxfEntity>> DxfEntities(const QString& text);

// How a CAD turns the file's bytes into text: as Windows-1250 throughout (the code page our DXF files
// declare), or as any of our text files (os::DecodeText: a BOM honoured, valid UTF-8 taken as such).
enum class DxfBytes { Windows1250, TextFile };

// The image a DXF file places.
struct DxfImage {
    QString path;    // group 1 of the IMAGEDEF
    Point3 at, u, v; // insertion corner (10, 20), one pixel along the columns (11, 21) and along the rows (12, 22)
    int columns = 0, rows = 0; // groups 13 and 23 to whole pixels
};

// The first IMAGE entity with the IMAGEDEF whose handle (group 5) its group 340 names; nullopt when there
// is no IMAGE, no such IMAGEDEF or one without a file, or a pixel count is under one.
std::optional<DxfImage> DxfImageOf(const std::vector<DxfEntity>& entities);
// The image of the file; nullopt also when the file cannot be read or a code is not a number.
std::optional<DxfImage> ReadDxfImage(const QString& path, DxfBytes bytes);

} // namespace cadsim
