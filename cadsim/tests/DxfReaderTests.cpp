// The DXF reader the CAD families' imports share: the image a file places, the files it refuses, and the
// entities with their sections and groups.
#include "cadsim/model/DxfReader.h"
#include "platform/os/TextCodec.h"
#include "testdata/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using cadsim::DxfBytes;
using cadsim::DxfImage;

// Writes DXF files built line by line and checks which image ReadDxfImage gives for them and which
// groups DxfEntities keeps. A file is a QStringList of alternating codes and values: Entities()
// and Objects() make its sections, WellFormed() joins them, and With, Without and Replaced return
// a changed copy. Bytes() encodes the lines, a TempTree stores them, and ExpectImage compares the
// result with Placed() or with no image. The Polish letters of the path show which encoding the
// reader took.
const QString kRaster = QStringLiteral("C:\\maps\\mapa_łódź.tif");

// An image rotated by atan2(0.6, 0.8), as the link writes it: codes right-justified, the IMAGE in the
// ENTITIES and its IMAGEDEF (handle A7) in the OBJECTS section.
QStringList Entities()
{
    // The pixel vectors 11/21 and 12/22 are at right angles, and 0.08 and 0.06 give a pixel 0.1
    // units long. Group 340 holds the handle that the IMAGEDEF must carry.
    return {"  0", "SECTION", "  2", "ENTITIES", "  0", "IMAGE", "  5", "96", "100", "AcDbRasterImage", " 10", "5000.0",
            " 20", "6000.0", " 30", "0.0", " 11", "0.08", " 21", "0.06", " 31", "0.0", " 12", "-0.06", " 22", "0.08",
            " 32", "0.0", " 13", "1000.0", " 23", "500.0", "340", "A7", " 70", "7", "  0", "ENDSEC"};
}

QStringList Objects()
{
    // The XRECORD ahead of the IMAGEDEF has a handle and a group 1 too, so the reader must not
    // take the section's first group 1 as the path.
    return {"  0", "SECTION", "  2", "OBJECTS", "  0", "XRECORD", "  5", "DA", "  1", "DWGPROPS COOKIE",
            "  0", "IMAGEDEF", "  5", "A7", "330", "8B", "100", "AcDbRasterImageDef", " 90", "0", "  1", kRaster,
            " 10", "1000.0", " 20", "500.0", "  0", "ENDSEC", "  0", "EOF"};
}

QStringList WellFormed()
{
    return Entities() + Objects();
}

QByteArray Bytes(const QStringList& lines, const char* end = "\n")
{
    return os::ToCp1250(lines.join(QLatin1String(end)) + QLatin1String(end));
}

// The lines with the value of the first group of `code` after the group 0 of `type` replaced, or that group
// left out.
QStringList With(QStringList lines, const char* type, const char* code, const QString& value)
{
    // Starts at the code after the type and steps by two, so a value that looks like the code is
    // passed over. Codes match with their padding, " 10" and not "10". The group must exist: the
    // loop has no other end.
    qsizetype i = lines.indexOf(QLatin1String(type)) + 1;
    while (lines[i] != QLatin1String(code))
        i += 2;
    lines[i + 1] = value;
    return lines;
}

QStringList Without(QStringList lines, const char* type, const char* code)
{
    qsizetype i = lines.indexOf(QLatin1String(type)) + 1;
    while (lines[i] != QLatin1String(code))
        i += 2;
    lines.remove(i, 2);
    return lines;
}

// The lines with each line that is `from` made `to`.
QStringList Replaced(QStringList lines, const char* from, const char* to)
{
    for (QString& line : lines)
        if (line == QLatin1String(from))
            line = QLatin1String(to);
    return lines;
}

DxfImage Placed(QString path)
{
    DxfImage image;
    image.path = std::move(path);
    image.at = {5000, 6000, 0};
    image.u = {0.08, 0.06, 0};
    image.v = {-0.06, 0.08, 0};
    image.columns = 1000;
    image.rows = 500;
    return image;
}

void ExpectImage(const std::optional<DxfImage>& got, const std::optional<DxfImage>& want)
{
    ASSERT_EQ(got.has_value(), want.has_value());
    if (!want)
        return;
    EXPECT_EQ(got->path, want->path);
    EXPECT_EQ(got->at, want->at);
    EXPECT_EQ(got->u, want->u);
    EXPECT_EQ(got->v, want->v);
    EXPECT_EQ(got->columns, want->columns);
    EXPECT_EQ(got->rows, want->rows);
}

TEST(DxfReader, FindsTheImageAndItsDefinitionOrRefusesTheFile)
{
    QStringList padded = WellFormed();
    for (QString& line : padded)
        line = QStringLiteral(" \t") + line.trimmed() + QStringLiteral("  ");
    // Drops the closing 0/EOF pair of the objects and puts it back after the entities; here the
    // definition is read before the IMAGE that names it.
    const QStringList objectsFirst = Objects().mid(0, Objects().size() - 2) + Entities() + QStringList{"  0", "EOF"};
    // The IMAGEDEF's handle after its file.
    QStringList handleLast = Without(Objects(), "IMAGEDEF", "  5");
    const qsizetype file = handleLast.indexOf(kRaster);
    // Both go in at the same index, value first, so that the code ends up ahead of it.
    handleLast.insert(file + 1, QStringLiteral("A7"));
    handleLast.insert(file + 1, QStringLiteral("  5"));
    // A second IMAGE after the first, at another corner and naming another object.
    const QStringList second =
        With(With(Entities().mid(4, Entities().size() - 6), "IMAGE", " 10", QStringLiteral("7.0")), "IMAGE", "340", QStringLiteral("DA"));
    // The second IMAGE is cut free of its four section lines and the closing pair, then put ahead
    // of ENDSEC. Its handle DA belongs to the XRECORD, so taking the later one would find no
    // IMAGEDEF.
    const QStringList secondImage = Entities().mid(0, Entities().size() - 2) + second + QStringList{"  0", "ENDSEC"};
    QStringList shifted = WellFormed();
    // An empty line after the first pair becomes a code, and each code after it becomes a value.
    shifted.insert(2, QString());

    struct Row {
        const char* name;
        QByteArray bytes;
        std::optional<DxfImage> image;
    };
    const Row rows[] = {
        {"well-formed, LF", Bytes(WellFormed()), Placed(kRaster)},
        {"well-formed, CR LF", Bytes(WellFormed(), "\r\n"), Placed(kRaster)},
        {"blanks around codes and values", Bytes(padded, "\r\n"), Placed(kRaster)},
        {"the objects ahead of the entities", Bytes(objectsFirst), Placed(kRaster)},
        {"the definition's handle after its file", Bytes(Entities() + handleLast), Placed(kRaster)},
        {"a later IMAGE is not the image", Bytes(secondImage + Objects()), Placed(kRaster)},
        {"cut after a code, before its value", Bytes(WellFormed().mid(0, WellFormed().size() - 1)), Placed(kRaster)},
        {"no IMAGEDEF", Bytes(Entities() + QStringList{"  0", "EOF"}), std::nullopt},
        {"the IMAGEDEF of another handle", Bytes(With(WellFormed(), "IMAGEDEF", "  5", QStringLiteral("A8"))), std::nullopt},
        {"an IMAGEDEF without its file", Bytes(Without(WellFormed(), "IMAGEDEF", "  1")), std::nullopt},
        {"an IMAGE naming no definition", Bytes(Without(WellFormed(), "IMAGE", "340")), std::nullopt},
        {"no IMAGE", Bytes(Objects()), std::nullopt},
        {"cut inside the IMAGE", Bytes(WellFormed().mid(0, WellFormed().indexOf(QStringLiteral("340")))), std::nullopt},
        {"a code that is not a number", Bytes(Replaced(WellFormed(), " 70", " 7O")), std::nullopt},
        {"a code with a fraction", Bytes(Replaced(WellFormed(), " 90", "90.0")), std::nullopt},
        {"an empty line shifts the pairs", Bytes(shifted), std::nullopt},
        {"columns under one pixel", Bytes(With(WellFormed(), "IMAGE", " 13", QStringLiteral("0.4"))), std::nullopt},
        {"rows not a number", Bytes(With(WellFormed(), "IMAGE", " 23", QStringLiteral("nan"))), std::nullopt},
        {"empty", {}, std::nullopt},
    };
    testsupport::TempTree tree;
    for (const Row& row : rows)
        for (const DxfBytes bytes : {DxfBytes::Windows1250, DxfBytes::TextFile}) {
            // Both readings must agree here: in Windows-1250 ł is the byte B3, which cannot begin
            // a UTF-8 character, so TextFile falls back to Windows-1250.
            SCOPED_TRACE(std::string(row.name) + (bytes == DxfBytes::Windows1250 ? ", Windows-1250" : ", text file"));
            ExpectImage(cadsim::ReadDxfImage(tree.write(QStringLiteral("a.dxf"), row.bytes), bytes), row.image);
        }
    EXPECT_FALSE(cadsim::ReadDxfImage(tree.file(QStringLiteral("missing.dxf")), DxfBytes::TextFile));
}

// Windows-1250 throughout, or UTF-8 when the bytes are valid UTF-8.
TEST(DxfReader, TakesTheBytesAsTheCadDoes)
{
    testsupport::TempTree tree;
    const QStringList lines = WellFormed();
    const QString path = tree.write(QStringLiteral("utf8.dxf"), (lines.join(u'\n') + u'\n').toUtf8());
    ExpectImage(cadsim::ReadDxfImage(path, DxfBytes::TextFile), Placed(kRaster));
    // Read as Windows-1250 the two UTF-8 bytes of ł, C5 82, become two characters; the expected
    // path is garbled in the same way.
    ExpectImage(cadsim::ReadDxfImage(path, DxfBytes::Windows1250), Placed(os::FromCp1250(kRaster.toUtf8())));
}

TEST(DxfReader, EntitiesHoldTheirGroupsAndSection)
{
    // The 999 group ahead of the first 0 belongs to no entity and is dropped. Blanks go from codes
    // and types, "LINE " to LINE, but stay in the value " Walls ".
    const std::optional<std::vector<cadsim::DxfEntity>> entities = cadsim::DxfEntities(QStringLiteral(
        "999\nwritten by hand\n0\nSECTION\n2\nENTITIES\n  0\nLINE \n  8\n Walls \n8\n0\n0\nENDSEC\n"
        "0\nSECTION\n2\nOBJECTS\n0\nIMAGEDEF\n5\nA7\n0\nENDSEC\n0\nIMAGE\n0\nEOF\n"));
    ASSERT_TRUE(entities);
    QStringList types, sections;
    for (const cadsim::DxfEntity& e : *entities) {
        types << e.type;
        sections << e.section;
    }
    EXPECT_EQ(types, (QStringList{"SECTION", "LINE", "ENDSEC", "SECTION", "IMAGEDEF", "ENDSEC", "IMAGE", "EOF"}));
    // SECTION and ENDSEC are listed as entities but lie in no section, as does the IMAGE after the
    // last ENDSEC.
    EXPECT_EQ(sections, (QStringList{"", "ENTITIES", "", "", "OBJECTS", "", "", ""}));
    const cadsim::DxfEntity& line = (*entities)[1];
    EXPECT_EQ(line.groups, (std::vector<cadsim::DxfGroup>{{8, QStringLiteral(" Walls ")}, {8, QStringLiteral("0")}}));
    // Of two groups 8 the last one counts.
    EXPECT_EQ(line.Value(8), u"0");
    EXPECT_EQ((*entities)[4].Value(5), u"A7");
    EXPECT_TRUE((*entities)[4].Has(5));
    EXPECT_FALSE((*entities)[4].Has(1));
    EXPECT_EQ((*entities)[4].Value(1), QString());
}

} // namespace
