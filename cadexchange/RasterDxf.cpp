/*
 * Builds a complete DXF drawing that shows one raster image and saves it in Windows-1250. The
 * export checks the path, completes the pixel size, has the lines built, and writes them only if
 * the encoding loses nothing. The sections are written in a fixed order into one shared DxfText,
 * which takes a code line and a value line per group. Handles are fixed literals, and the sections
 * refer to each other through them: the image 96 names the definition A7 and the reactor AB, which
 * are written later among the objects. A changed handle must therefore change everywhere it is
 * named.
 */
#include "cadexchange/RasterDxf.h"

#include "core/MyUtls.h"
#include "core/_Funkcje.h"
#include "cadlink/CadCommands.h"
#include "cadlink/texts/CadTexts.h"
#include "calibration/ImageSize.h"
#include "platform/os/SafeSave.h"
#include "platform/os/TextCodec.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The image's corners in drawing axes, lower-left first and counter-clockwise, and the box around them.
struct Placement {
    double corners[4][2];
    double minX, minY, maxX, maxY;
};

// The image turns about its lower-left corner (x, y), counter-clockwise, with the angle in
// radians. For x = y = 0, width 4, height 2 and a quarter turn (c = 0, s = 1) the corners are (0,
// 0), (0, 4), (-2, 4) and (-2, 0), so the box runs from (-2, 0) to (0, 4).
Placement PlacementOf(double x, double y, double width, double height, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    // The box starts as the first corner and not as zeros, which would wrongly pull the origin
    // into the box of an image far from it.
    Placement p{{{x, y}, {x + c * width, y + s * width}, {x + c * width - s * height, y + s * width + c * height},
                 {x - s * height, y + c * height}},
                x, y, x, y};
    for (const auto& corner : p.corners) {
        p.minX = std::min(p.minX, corner[0]);
        p.minY = std::min(p.minY, corner[1]);
        p.maxX = std::max(p.maxX, corner[0]);
        p.maxY = std::max(p.maxY, corner[1]);
    }
    return p;
}

// The lines of a DXF file, two per group.
class DxfText {
public:
    // Adds exactly two lines, so codes and values stay in step as long as the value holds no line
    // break. Codes below 1000 are padded to three characters: 5 becomes two blanks and "5", while
    // 1070 stays as it is.
    void G(int code, const QString& value)
    {
        lines_ << (code < 1000 ? QString::number(code).rightJustified(3) : QString::number(code)) << value;
    }
    void G(int code, const char* value) { G(code, QString::fromUtf8(value)); }
    void I(int code, long long value) { G(code, QString::number(value)); }
    // Groups written as "code value code value ..." in one text, blank-separated; "~" stands for an empty value.
    void Fixed(const char* groups)
    {
        // The split is at blanks, so a value with a blank inside cannot be written this way and
        // has to go through G. Empty parts are skipped, which is why an empty value needs its "~".
        const QStringList parts = QString::fromUtf8(groups).split(u' ', Qt::SkipEmptyParts);
        // The parts go in pairs: "70 0 3 ~" gives group 70 with "0" and group 3 with an empty
        // line. A code left over at the end without its value is dropped.
        for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
            G(parts[i].toInt(), parts[i + 1] == u"~" ? QString() : parts[i + 1]);
    }
    void Number(int code, double value, int decimals) { G(code, FloatToTextFixed(value, decimals)); }
    QStringList& lines() { return lines_; }

private:
    // Code and value lines in turn, so the number of lines is even after each group.
    QStringList lines_;
};

// The header variables: name, then its groups as DxfText::Fixed takes them (null: the image's box).
constexpr const char* kHeader[][2] = {
    {"$ACADVER", "1 AC1012"}, {"$DWGCODEPAGE", "3 ansi_1250"}, {"$INSBASE", "10 0.0 20 0.0 30 0.0"},
    {"$EXTMIN", nullptr}, {"$EXTMAX", nullptr}, // the image's box
    {"$LIMMIN", "10 0.0 20 0.0"}, {"$LIMMAX", "10 420.0 20 297.0"}, {"$ORTHOMODE", "70 0"}, {"$REGENMODE", "70 1"},
    {"$FILLMODE", "70 1"}, {"$QTEXTMODE", "70 0"}, {"$MIRRTEXT", "70 1"}, {"$DRAGMODE", "70 2"}, {"$LTSCALE", "40 1.0"},
    {"$OSMODE", "70 0"}, {"$ATTMODE", "70 1"}, {"$TEXTSIZE", "40 2.5"}, {"$TRACEWID", "40 1.0"},
    {"$TEXTSTYLE", "7 STANDARD"}, {"$CLAYER", "8 0"}, {"$CELTYPE", "6 BYLAYER"}, {"$CECOLOR", "62 256"},
    {"$CELTSCALE", "40 1.0"}, {"$DELOBJ", "70 1"}, {"$DISPSILH", "70 0"}, {"$DIMSCALE", "40 1.0"}, {"$DIMASZ", "40 2.5"},
    {"$DIMEXO", "40 0.625"}, {"$DIMDLI", "40 3.75"}, {"$DIMRND", "40 0.0"}, {"$DIMDLE", "40 0.0"},
    {"$DIMEXE", "40 1.25"}, {"$DIMTP", "40 0.0"}, {"$DIMTM", "40 0.0"}, {"$DIMTXT", "40 2.5"}, {"$DIMCEN", "40 2.5"},
    {"$DIMTSZ", "40 0.0"}, {"$DIMTOL", "70 0"}, {"$DIMLIM", "70 0"}, {"$DIMTIH", "70 0"}, {"$DIMTOH", "70 0"},
    {"$DIMSE1", "70 0"}, {"$DIMSE2", "70 0"}, {"$DIMTAD", "70 1"}, {"$DIMZIN", "70 8"}, {"$DIMBLK", "1 ~"},
    {"$DIMASO", "70 1"}, {"$DIMSHO", "70 1"}, {"$DIMPOST", "1 ~"}, {"$DIMAPOST", "1 ~"}, {"$DIMALT", "70 0"},
    {"$DIMALTD", "70 4"}, {"$DIMALTF", "40 0.03937007874016"}, {"$DIMLFAC", "40 1.0"}, {"$DIMTOFL", "70 1"},
    {"$DIMTVP", "40 0.0"}, {"$DIMTIX", "70 0"}, {"$DIMSOXD", "70 0"}, {"$DIMSAH", "70 0"}, {"$DIMBLK1", "1 ~"},
    {"$DIMBLK2", "1 ~"}, {"$DIMSTYLE", "2 ISO-25"}, {"$DIMCLRD", "70 0"}, {"$DIMCLRE", "70 0"}, {"$DIMCLRT", "70 0"},
    {"$DIMTFAC", "40 1.0"}, {"$DIMGAP", "40 0.625"}, {"$DIMJUST", "70 0"}, {"$DIMSD1", "70 0"}, {"$DIMSD2", "70 0"},
    {"$DIMTOLJ", "70 0"}, {"$DIMTZIN", "70 8"}, {"$DIMALTZ", "70 0"}, {"$DIMALTTZ", "70 0"}, {"$DIMFIT", "70 3"},
    {"$DIMUPT", "70 0"}, {"$DIMUNIT", "70 8"}, {"$DIMDEC", "70 2"}, {"$DIMTDEC", "70 2"}, {"$DIMALTU", "70 2"},
    {"$DIMALTTD", "70 2"}, {"$DIMTXSTY", "7 STANDARD"}, {"$DIMAUNIT", "70 0"}, {"$LUNITS", "70 2"},
    {"$LUPREC", "70 4"}, {"$SKETCHINC", "40 1.0"}, {"$FILLETRAD", "40 0.0"}, {"$AUNITS", "70 0"}, {"$AUPREC", "70 0"},
    {"$MENU", "1 ."}, {"$ELEVATION", "40 0.0"}, {"$PELEVATION", "40 0.0"}, {"$THICKNESS", "40 0.0"},
    {"$LIMCHECK", "70 0"}, {"$CHAMFERA", "40 0.0"}, {"$CHAMFERB", "40 0.0"}, {"$CHAMFERC", "40 0.0"},
    {"$CHAMFERD", "40 0.0"}, {"$SKPOLY", "70 0"}, {"$TDCREATE", "40 2453353.800459155"},
    {"$TDUPDATE", "40 9815336.13662963"}, {"$TDINDWG", "40 9791572.06217926"}, {"$TDUSRTIMER", "40 9791572.06217926"},
    {"$USRTIMER", "70 1"}, {"$ANGBASE", "50 0.0"}, {"$ANGDIR", "70 0"}, {"$PDMODE", "70 0"}, {"$PDSIZE", "40 0.0"},
    {"$PLINEWID", "40 0.0"}, {"$COORDS", "70 1"}, {"$SPLFRAME", "70 0"}, {"$SPLINETYPE", "70 6"},
    {"$SPLINESEGS", "70 8"}, {"$ATTDIA", "70 0"}, {"$ATTREQ", "70 1"}, {"$HANDLING", "70 1"}, {"$HANDSEED", "5 DB"},
    {"$SURFTAB1", "70 6"}, {"$SURFTAB2", "70 6"}, {"$SURFTYPE", "70 6"}, {"$SURFU", "70 6"}, {"$SURFV", "70 6"},
    {"$UCSNAME", "2 ~"}, {"$UCSORG", "10 0.0 20 0.0 30 0.0"}, {"$UCSXDIR", "10 1.0 20 0.0 30 0.0"},
    {"$UCSYDIR", "10 0.0 20 1.0 30 0.0"}, {"$PUCSNAME", "2 ~"}, {"$PUCSORG", "10 0.0 20 0.0 30 0.0"},
    {"$PUCSXDIR", "10 1.0 20 0.0 30 0.0"}, {"$PUCSYDIR", "10 0.0 20 1.0 30 0.0"}, {"$USERI1", "70 0"},
    {"$USERI2", "70 0"}, {"$USERI3", "70 0"}, {"$USERI4", "70 0"}, {"$USERI5", "70 0"}, {"$USERR1", "40 0.0"},
    {"$USERR2", "40 0.0"}, {"$USERR3", "40 0.0"}, {"$USERR4", "40 0.0"}, {"$USERR5", "40 0.0"},
    {"$WORLDVIEW", "70 1"}, {"$SHADEDGE", "70 3"}, {"$SHADEDIF", "70 70"}, {"$TILEMODE", "70 1"},
    {"$MAXACTVP", "70 64"}, {"$PINSBASE", "10 0.0 20 0.0 30 0.0"}, {"$PLIMCHECK", "70 0"},
    {"$PEXTMIN", "10 1.000000E+20 20 1.000000E+20 30 1.000000E+20"},
    {"$PEXTMAX", "10 -1.000000E+20 20 -1.000000E+20 30 -1.000000E+20"}, {"$PLIMMIN", "10 0.0 20 0.0"},
    {"$PLIMMAX", "10 420.0 20 297.0"}, {"$UNITMODE", "70 0"}, {"$VISRETAIN", "70 1"}, {"$PLINEGEN", "70 0"},
    {"$PSLTSCALE", "70 1"}, {"$TREEDEPTH", "70 3020"}, {"$PICKSTYLE", "70 1"}, {"$CMLSTYLE", "2 STANDARD"},
    {"$CMLJUST", "70 0"}, {"$CMLSCALE", "40 20.0"}, {"$SAVEIMAGES", "70 1"},
};

// One entry of the CLASSES section; Header writes the members in this order as groups 1, 2, 3, 90,
// 280 and 281.
struct DxfClass {
    const char* record;
    const char* name;
    const char* application;
    int flags;
    int wasProxy;
    // 1 for what is drawn as an entity (IMAGE, LWPOLYLINE, HATCH), 0 for the objects without
    // graphics.
    int isEntity;
};

// The image and its helper objects are not among the built-in DXF types, so a reader relies on
// these entries to know them.
constexpr DxfClass kClasses[] = {
    {"ACDBDICTIONARYWDFLT", "AcDbDictionaryWithDefault", "ObjectDBX Classes", 32768, 0, 0},
    {"ACDBPLACEHOLDER", "AcDbPlaceHolder", "ObjectDBX Classes", 0, 0, 0},
    {"LAYOUT", "AcDbLayout", "ObjectDBX Classes", 0, 0, 0},
    {"DICTIONARYVAR", "AcDbDictionaryVar", "ObjectDBX Classes", 0, 0, 0},
    {"TABLESTYLE", "AcDbTableStyle", "ObjectDBX Classes", 2047, 0, 0},
    {"IMAGEDEF", "AcDbRasterImageDef", "ISM", 32768, 0, 0},
    {"RASTERVARIABLES", "AcDbRasterVariables", "ISM", 32768, 0, 0},
    {"IMAGE", "AcDbRasterImage", "ISM", 32895, 0, 1},
    {"IMAGEDEF_REACTOR", "AcDbRasterImageDefReactor", "ISM", 32769, 0, 0},
    {"XRECORD", "AcDbXrecord", "AutoCAD 2000", 32768, 0, 0},
    {"LWPOLYLINE", "AcDbPolyline", "AutoCAD 2000", 32768, 0, 1},
    {"HATCH", "AcDbHatch", "AutoCAD 2000", 32768, 0, 1},
};

// The proxy graphics of the image: one closed polyline through its corners, as upper-case hex.
QString ProxyGraphicsHex(const Placement& p)
{
    // The first corner is repeated as the fifth point, which closes the outline.
    const double corners[5][2] = {{p.corners[0][0], p.corners[0][1]}, {p.corners[1][0], p.corners[1][1]},
                                  {p.corners[2][0], p.corners[2][1]}, {p.corners[3][0], p.corners[3][1]},
                                  {p.corners[0][0], p.corners[0][1]}};
    QByteArray bytes;
    // Numbers are stored little-endian whatever the byte order of the machine that runs this.
    const auto int32 = [&](qint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        bytes.append(b, 4);
    };
    // The bit pattern of the double is copied into an integer of the same size, so that the byte
    // order can be set without changing the value.
    const auto real = [&](double v) {
        quint64 u = 0;
        std::memcpy(&u, &v, sizeof u);
        char b[8];
        qToLittleEndian(u, b);
        bytes.append(b, 8);
    };
    // The numbers must match the bytes that follow. Five integers of 4 bytes and five points of 24
    // bytes make 20 + 120 = 140, the first number; without the first two integers 132 remain, the
    // third number; the fifth is the count of points. Image repeats the 140 in its group 92.
    int32(140);
    int32(1);
    int32(132);
    int32(6);
    int32(5);
    for (const auto& c : corners) {
        real(c[0]);
        real(c[1]);
        real(0.0);
    }
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// Opens a symbol table, which EndTable has to close after its records. The handle given here is
// the one its records pass as their owner. The entry count goes into group 70 as the caller gives
// it and is not derived from the records.
void Table(DxfText& d, const char* name, const char* handle, int entries)
{
    d.G(0, "TABLE");
    d.G(2, name);
    d.G(5, handle);
    d.G(330, "0");
    d.G(100, "AcDbSymbolTable");
    d.I(70, entries);
}

// Writes the common start of a table record; the caller adds the name and the record's own groups
// after it. The handle is in group 5 except for DIMSTYLE, where group 5 is a dimension setting and
// the handle therefore takes 105.
void Record(DxfText& d, const char* kind, const char* handle, const char* owner, const char* marker, int handleCode = 5)
{
    d.G(0, kind);
    d.G(handleCode, handle);
    d.G(330, owner);
    d.G(100, "AcDbSymbolTableRecord");
    d.G(100, marker);
}

void EndTable(DxfText& d)
{
    d.G(0, "ENDTAB");
}

// An object of the OBJECTS section with its reactor list (owners) before the owner group.
void Object(DxfText& d, const char* kind, const char* handle, std::initializer_list<const char*> reactors,
            const char* owner, const char* marker)
{
    d.G(0, kind);
    d.G(5, handle);
    // Without reactors the whole bracketed list is left out, so no empty pair of braces is
    // written.
    if (reactors.size() > 0) {
        d.G(102, "{ACAD_REACTORS");
        for (const char* r : reactors)
            d.G(330, r);
        d.G(102, "}");
    }
    d.G(330, owner);
    d.G(100, marker);
}

// With reactors set, the owner is also the dictionary's one reactor; the root dictionary, whose
// owner is "0", is written without. Each entry becomes a key in group 3 and the handle of its
// object in group 350.
void Dictionary(DxfText& d, const char* handle, const char* owner, bool reactors,
                std::initializer_list<std::pair<QString, const char*>> entries)
{
    if (reactors)
        Object(d, "DICTIONARY", handle, {owner}, owner, "AcDbDictionary");
    else
        Object(d, "DICTIONARY", handle, {}, owner, "AcDbDictionary");
    for (const auto& [key, value] : entries) {
        d.G(3, key);
        d.G(350, value);
    }
    // Extended data under the application name ACAD, which is valid only because Tables registers
    // that name in the APPID table.
    d.Fixed("1001 ACAD 1000 TREAT_AS_HARD 1070 0");
}

// Writes the HEADER section from the table of variables and then the CLASSES section, the two that
// precede the tables.
void Header(DxfText& d, const Placement& p)
{
    d.Fixed("0 SECTION 2 HEADER");
    for (const auto& [name, groups] : kHeader) {
        d.G(9, name);
        if (groups) {
            d.Fixed(groups);
            continue;
        }
        // Only $EXTMIN and $EXTMAX have no groups of their own, so whatever is not $EXTMIN takes
        // the maximum. A further null entry in the table would silently get the upper corner too.
        const bool min = std::strcmp(name, "$EXTMIN") == 0;
        d.Number(10, min ? p.minX : p.maxX, 6);
        d.Number(20, min ? p.minY : p.maxY, 6);
        d.G(30, "0.0");
    }
    d.Fixed("0 ENDSEC 0 SECTION 2 CLASSES");
    for (const DxfClass& c : kClasses) {
        d.G(0, "CLASS");
        d.G(1, c.record);
        d.G(2, c.name);
        d.G(3, c.application);
        d.I(90, c.flags);
        d.I(280, c.wasProxy);
        d.I(281, c.isEntity);
    }
    d.G(0, "ENDSEC");
}

// Writes the symbol tables that the rest of the drawing names: layer 0, the line types, the text
// and dimension styles, the application name and the two block records.
void Tables(DxfText& d, const Placement& p)
{
    d.Fixed("0 SECTION 2 TABLES");
    Table(d, "VPORT", "8", 2);
    Record(d, "VPORT", "97", "8", "AcDbViewportTableRecord");
    // The active view shows the image's box whole: its centre, its height and its width to height.
    const double boxWidth = p.maxX - p.minX, boxHeight = p.maxY - p.minY;
    d.Fixed("2 *ACTIVE 70 0 10 0.0 20 0.0 11 1.0 21 1.0");
    // The centre is that of the box, not of the image's first corner: a box from (-2, 0) to (0, 4)
    // gives (-1, 2).
    d.Number(12, (p.minX + p.maxX) / 2, 9);
    d.Number(22, (p.minY + p.maxY) / 2, 9);
    d.Fixed("13 0.0 23 0.0 14 10.0 24 10.0 15 10.0 25 10.0 16 0.0 26 0.0 36 1.0 17 0.0 27 0.0 37 0.0");
    // A box without height would give a view of height zero and a division by zero below, so both
    // values fall back to 1. A box of 200 by 100 gives height 100 and ratio 2.
    d.Number(40, boxHeight > 0 ? boxHeight : 1, 9);
    d.Number(41, boxHeight > 0 && boxWidth > 0 ? boxWidth / boxHeight : 1, 9);
    d.Fixed("42 50.0 43 0.0 44 0.0 50 0.0 51 0.0 71 16 72 1000 73 1 74 3 75 0 76 0 77 0 78 0");
    EndTable(d);
    Table(d, "LTYPE", "5", 1);
    // The pairs are spelled out because the loop could not deduce a type from bare inner braces.
    for (const auto& [handle, name] : {std::pair{"14", "BYBLOCK"}, std::pair{"15", "BYLAYER"}, std::pair{"16", "CONTINUOUS"}}) {
        Record(d, "LTYPE", handle, "5", "AcDbLinetypeTableRecord");
        d.G(2, name);
        d.I(70, 0);
        // The description has a blank in it, so it goes through G and not through Fixed. The other
        // two line types get an empty one.
        d.G(3, std::strcmp(name, "CONTINUOUS") == 0 ? "Solid line" : "");
        // No dash elements (73) and a pattern length of zero (40), as for an unbroken line.
        d.Fixed("72 65 73 0 40 0.0");
    }
    EndTable(d);
    Table(d, "LAYER", "2", 1);
    Record(d, "LAYER", "10", "2", "AcDbLayerTableRecord");
    // Layer 0 is the one the image and the block ends lie on, and its line type has to be one of
    // those written above.
    d.Fixed("2 0 70 0 62 7 6 CONTINUOUS");
    EndTable(d);
    Table(d, "STYLE", "3", 1);
    // Both dimension styles below name this text style by its handle 11 in group 340.
    Record(d, "STYLE", "11", "3", "AcDbTextStyleTableRecord");
    d.Fixed("2 STANDARD 70 0 40 0.0 41 1.0 50 0.0 71 0 42 2.5 3 txt 4 ~");
    EndTable(d);
    Table(d, "VIEW", "6", 0);
    EndTable(d);
    Table(d, "UCS", "7", 0);
    EndTable(d);
    Table(d, "APPID", "9", 1);
    Record(d, "APPID", "12", "9", "AcDbRegAppTableRecord");
    d.Fixed("2 ACAD 70 0");
    EndTable(d);
    Table(d, "DIMSTYLE", "A", 2);
    Record(d, "DIMSTYLE", "27", "A", "AcDbDimStyleTableRecord", 105);
    d.Fixed("2 STANDARD 70 0 3 ~ 4 ~ 5 ~ 6 ~ 7 ~ 40 1.0 41 0.18 42 0.0625 43 0.38 44 0.18 45 0.0 46 0.0 47 0.0 "
            "48 0.0 140 0.18 141 0.09 142 0.0 143 25.4 144 1.0 145 0.0 146 1.0 147 0.09 71 0 72 0 73 1 74 1 75 0 "
            "76 0 77 0 78 0 170 0 171 2 172 0 173 0 174 0 175 0 176 0 177 0 178 0 270 2 271 4 272 4 273 2 274 2 "
            "340 11 275 0 280 0 281 0 282 0 283 1 284 0 285 0 286 0 287 3 288 0");
    // The header's $DIMSTYLE names ISO-25 as the current style, so this record has to exist. Its
    // values go with the header's dimension variables, such as $DIMASZ 2.5, here group 41.
    Record(d, "DIMSTYLE", "AA", "A", "AcDbDimStyleTableRecord", 105);
    d.Fixed("2 ISO-25 70 0 3 ~ 4 ~ 5 ~ 6 ~ 7 ~ 40 1.0 41 2.5 42 0.625 43 3.75 44 1.25 45 0.0 46 0.0 47 0.0 48 0.0 "
            "140 2.5 141 2.5 142 0.0 143 0.03937007874016 144 1.0 145 0.0 146 1.0 147 0.625 71 0 72 0 73 0 74 0 "
            "75 0 76 0 77 1 78 8 170 0 171 3 172 1 173 0 174 0 175 0 176 0 177 0 178 0 270 2 271 2 272 2 273 2 "
            "274 3 340 11 275 0 280 0 281 0 282 0 283 0 284 8 285 0 286 0 287 3 288 0");
    EndTable(d);
    Table(d, "BLOCK_RECORD", "1", 0);
    // The handle 1F stands for the model space: the block in Blocks and the image entity both give
    // it as their owner.
    Record(d, "BLOCK_RECORD", "1F", "1", "AcDbBlockTableRecord");
    d.G(2, "*MODEL_SPACE");
    Record(d, "BLOCK_RECORD", "73", "1", "AcDbBlockTableRecord");
    d.G(2, "*PAPER_SPACE");
    EndTable(d);
    d.G(0, "ENDSEC");
}

// Writes the two empty layout blocks. The image is not put inside the model space block but
// follows in the ENTITIES section, tied to it by the owner handle.
void Blocks(DxfText& d)
{
    d.Fixed("0 SECTION 2 BLOCKS");
    // Each tuple holds the handles of the block's begin and end, the handle of its block record
    // from Tables, the name, and whether it is paper space.
    for (const auto& [begin, end, owner, name, paper] :
         {std::tuple{"20", "21", "1F", "*MODEL_SPACE", false}, std::tuple{"75", "76", "73", "*PAPER_SPACE", true}}) {
        d.G(0, "BLOCK");
        d.G(5, begin);
        d.G(330, owner);
        d.G(100, "AcDbEntity");
        // Group 67 marks paper space; it is set on the begin and on the end alike, and left out
        // for model space.
        if (paper)
            d.I(67, 1);
        d.Fixed("8 0 100 AcDbBlockBegin");
        d.G(2, name);
        d.Fixed("70 0 71 0 10 0.0 20 0.0 30 0.0");
        d.G(3, name);
        d.G(1, "");
        d.G(0, "ENDBLK");
        d.G(5, end);
        d.G(330, owner);
        d.G(100, "AcDbEntity");
        if (paper)
            d.I(67, 1);
        d.Fixed("8 0 100 AcDbBlockEnd");
    }
    d.G(0, "ENDSEC");
}

// Writes the ENTITIES section with the image as its one entity. The pixel counts w and h are
// divisors here, so they must be above zero.
void Image(DxfText& d, double x, double y, double width, double height, double angle, int w, int h, bool transparent)
{
    const QString hex = ProxyGraphicsHex(PlacementOf(x, y, width, height, angle));
    // Handle 96 is named again by the reactor object, and group 92 announces the 140 bytes of
    // proxy graphics that follow.
    d.Fixed("0 SECTION 2 ENTITIES 0 IMAGE 5 96 330 1F 100 AcDbEntity 8 0 92 140");
    // A group of binary data holds at most 254 hex digits; the 140 bytes make 280, so they go out
    // as 254 and 26.
    d.G(310, hex.left(254));
    d.G(310, hex.mid(254));
    d.Fixed("100 AcDbRasterImage 90 0");
    const double c = std::cos(angle), s = std::sin(angle);
    d.Number(10, x, 12);
    d.Number(20, y, 12);
    d.G(30, "0.0");
    // The step of one pixel along the image's width, in drawing units. With width 100, 200 pixels
    // and no rotation it is (0.5, 0).
    d.Number(11, c * width / w, 12);
    d.Number(21, s * width / w, 12);
    d.G(31, "0.0");
    // The step of one pixel along the height: the width direction turned a quarter
    // counter-clockwise, hence (-s, c).
    d.Number(12, -s * height / h, 12);
    d.Number(22, c * height / h, 12);
    d.G(32, "0.0");
    d.Number(13, w, 1);
    d.Number(23, h, 1);
    // Links the entity to its image definition, where the path of the raster is.
    d.G(340, "A7");
    // The display flags: 7 shows the image, also when not aligned with the screen, and uses its
    // clipping boundary; 15 adds 8, which turns transparency on.
    d.I(70, transparent ? 15 : 7);
    // The clipping boundary is a rectangle given by two opposite corners in pixels. Pixel centres
    // lie on whole numbers, so the outer edges are half a pixel out: 200 pixels run from -0.5 to
    // 199.5. Group 360 names the reactor AB.
    d.Fixed("280 0 281 50 282 50 283 0 360 AB 71 1 91 2 14 -0.5 24 -0.5");
    d.Number(14, w - 0.5, 1);
    d.Number(24, h - 0.5, 1);
    d.G(0, "ENDSEC");
}

// Writes the OBJECTS section and the end of the file. The root dictionary has to come first; its
// entries name, by handle, objects that are written after it, so each handle listed needs its
// object below.
void Objects(DxfText& d, const QString& rasterPath, double width, double height, int w, int h)
{
    d.Fixed("0 SECTION 2 OBJECTS");
    Dictionary(d, "C", "0", false,
               {{QStringLiteral("ACAD_COLOR"), "6C"}, {QStringLiteral("ACAD_GROUP"), "D"},
                {QStringLiteral("ACAD_IMAGE_DICT"), "8B"}, {QStringLiteral("ACAD_IMAGE_VARS"), "8F"},
                {QStringLiteral("ACAD_LAYOUT"), "1A"}, {QStringLiteral("ACAD_MATERIAL"), "6B"},
                {QStringLiteral("ACAD_MLINESTYLE"), "17"}, {QStringLiteral("ACAD_PLOTSETTINGS"), "19"},
                {QStringLiteral("ACAD_TABLESTYLE"), "92"}, {QStringLiteral("ACDBHEADERROUNDTRIPXREC"), "D7"},
                {QStringLiteral("ACDBVARIABLEDICTIONARY"), "59"}, {QStringLiteral("DWGPROPS"), "DA"}});
    // The reactor points back to the image entity 96, which is also its owner; the entity and the
    // definition A7 both name it as AB.
    Object(d, "IMAGEDEF_REACTOR", "AB", {}, "96", "AcDbRasterImageDefReactor");
    d.Fixed("90 2 330 96");
    Dictionary(d, "6C", "C", true, {});
    Dictionary(d, "D", "C", true, {});
    // The image dictionary lists the definition under the raster's name, so this key changes with
    // the file while the handle stays.
    Dictionary(d, "8B", "C", true, {{RasterDxfImageKey(rasterPath), "A7"}});
    Object(d, "RASTERVARIABLES", "8F", {"C"}, "C", "AcDbRasterVariables");
    d.Fixed("90 0 70 1 71 1 72 1");
    Dictionary(d, "1A", "C", true, {});
    Dictionary(d, "6B", "C", true, {});
    Dictionary(d, "17", "C", true, {{QStringLiteral("STANDARD"), "18"}});
    Dictionary(d, "19", "C", true, {});
    Dictionary(d, "92", "C", true, {});
    Dictionary(d, "D7", "C", true, {{QStringLiteral("COLORDICT"), "D8"}, {QStringLiteral("MATERIALDICT"), "D9"}});
    Dictionary(d, "59", "C", true, {{QStringLiteral("HIDETEXT"), "D3"}});
    Object(d, "XRECORD", "DA", {"C"}, "C", "AcDbXrecord");
    d.G(1, "DWGPROPS COOKIE");
    d.Fixed("2 ~ 3 ~ 4 ~ 6 ~ 7 ~ 8 ~ 9 ~");
    for (int code = 300; code <= 309; ++code)
        d.G(code, "=");
    d.Fixed("40 0.0 41 2453353.717125822 42 9815336.053296296 1 ~ 90 0");
    // The definition is owned by the image dictionary 8B and has the reactor AB beside it in its
    // list.
    Object(d, "IMAGEDEF", "A7", {"8B", "AB"}, "8B", "AcDbRasterImageDef");
    d.I(90, 0);
    d.G(1, rasterPath);
    d.Number(10, w, 1);
    d.Number(20, h, 1);
    // The size of one pixel in drawing units, equal to the lengths of the two step vectors in
    // Image whatever the angle.
    d.Number(11, width / w, 12);
    d.Number(21, height / h, 12);
    d.Fixed("280 1 281 3");
    Object(d, "MLINESTYLE", "18", {"17"}, "17", "AcDbMlineStyle");
    // Group 71 announces two line elements; each is then an offset, a colour and a line type, at
    // 0.5 and -0.5.
    d.Fixed("2 STANDARD 70 0 3 ~ 62 256 51 90.0 52 90.0 71 2 49 0.5 62 256 6 BYLAYER 49 -0.5 62 256 6 BYLAYER");
    // The two records D8 and D9 only hold references to the colour dictionary 6C and the material
    // dictionary 6B.
    Object(d, "XRECORD", "D8", {"D7"}, "D7", "AcDbXrecord");
    d.G(340, "6C");
    Object(d, "XRECORD", "D9", {"D7"}, "D7", "AcDbXrecord");
    d.G(340, "6B");
    Object(d, "DICTIONARYVAR", "D3", {"59"}, "59", "DictionaryVariables");
    d.Fixed("280 0 1 2");
    d.Fixed("0 ENDSEC 0 EOF");
}

} // namespace

// Raises only the letters a to z, so the key does not depend on a locale: "mapa_ś" becomes
// "MAPA_ś", with the Polish letter as it was.
QString RasterDxfImageKey(const QString& rasterPath)
{
    QString key = FileNameNoExt(rasterPath);
    for (QChar& c : key)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 'a' + 'A');
    return key;
}

// Both pixel counts must be above zero, as the pixel sizes are divided by them; there is no check
// here. The path must already be free of line breaks, because it goes into a group unchanged.
QStringList RasterDxfLines(const QString& rasterPath, double x, double y, double width, double height, double angle,
                           int widthPixels, int heightPixels, bool showTransparent)
{
    DxfText d;
    // One placement serves both the header's extents and the active view, so the two agree.
    const Placement p = PlacementOf(x, y, width, height, angle);
    Header(d, p);
    Tables(d, p);
    Blocks(d);
    Image(d, x, y, width, height, angle, widthPixels, heightPixels, showTransparent);
    Objects(d, rasterPath, width, height, widthPixels, heightPixels);
    return d.lines();
}

// All checks come before the save, so when the path, the pixel size or the encoding is refused
// nothing is written to dxfPath.
bool ExportRasterDxf(const QString& dxfPath, const QString& rasterPath, double x, double y, double width, double height,
                     double angle, int widthPixels, int heightPixels, bool showTransparent, QString* error)
{
    // A line break of the name would end its group and start groups of the name's choosing.
    if (!cadtext::Sendable(cadtext::Target::DxfValue, rasterPath)) {
        if (error)
            *error = QStringLiteral("Ścieżka rastra zawiera znak sterujący (np. CR lub LF) albo znak spoza strony kodowej "
                                    "Windows-1250, nie do zapisania w DXF: %1")
                         .arg(rasterPath);
        return false;
    }
    // A pixel count of 0 (the adding of several files knows none) is the raster file's own.
    if (widthPixels <= 0 || heightPixels <= 0) {
        // If either count is missing, both are passed to be read from the file, and they are
        // tested again because a size that was read may still be unusable.
        if (!GetImageSize(rasterPath, widthPixels, heightPixels) || widthPixels <= 0 || heightPixels <= 0) {
            if (error)
                *error = QStringLiteral("Nie można odczytać rozmiaru rastra %1").arg(rasterPath);
            return false;
        }
    }
    // The join puts line ends only between the lines, so the one after EOF is added separately.
    const QString text = RasterDxfLines(rasterPath, x, y, width, height, angle, widthPixels, heightPixels, showTransparent)
                             .join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    const QByteArray bytes = os::ToCp1250(text);
    // The whole text is compared after a trip through the code page. Only the path and the key
    // made from it come from the caller, which is why the message names the path.
    if (os::FromCp1250(bytes) != text) {
        if (error)
            *error = QStringLiteral("Ścieżka rastra zawiera znaki spoza strony kodowej Windows-1250: %1").arg(rasterPath);
        return false;
    }
    return os::SaveFileAtomically(dxfPath, bytes, error);
}
