// The DXF placement file: its computed numbers as text, its encoding and safe writing, and a reading
// by ezdxf, which nobody here wrote.
#include "cadexchange/RasterDxf.h"

#include "calibration/tests/ToolRun.h"
#include "platform/os/TextCodec.h"
#include "testdata/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using testsupport::TempTree;

// The values of a group code inside the first entity of that kind, in order.
QStringList Groups(const QStringList& lines, const QString& entity, int code)
{
    QStringList values;
    qsizetype i = 0;
    // The list alternates group codes and values, so stepping by two keeps i on a code, and a
    // value that happens to read 0 is not taken for the start of an entity.
    while (i + 1 < lines.size() && !(lines[i].trimmed() == u"0" && lines[i + 1] == entity))
        i += 2;
    // The first step passes the pair that names the entity, and the next code 0 ends it. When the
    // entity was not found, i already stands at the end and the answer is empty.
    for (i += 2; i + 1 < lines.size() && lines[i].trimmed() != u"0"; i += 2)
        if (lines[i].trimmed().toInt() == code)
            values << lines[i + 1];
    return values;
}

TEST(RasterDxf, UnrotatedRasterNumbersAsText)
{
    // Insertion point 5000, 6000, a ground size of 100 by 50, no rotation, 1000 by 500 pixels,
    // transparent.
    const QStringList lines = RasterDxfLines(QStringLiteral("C:\\maps\\sheet_12.tif"), 5000, 6000, 100, 50, 0, 1000, 500, true);
    const auto image = [&](int code) { return Groups(lines, QStringLiteral("IMAGE"), code); };
    EXPECT_EQ(image(10), QStringList{"5000.000000000000"});
    EXPECT_EQ(image(20), QStringList{"6000.000000000000"});
    // One pixel's step along the width is 100 / 1000 = 0.1 in x, and along the height 50 / 500 =
    // 0.1 in y.
    EXPECT_EQ(image(11), QStringList{"0.100000000000"});
    EXPECT_EQ(image(22), QStringList{"0.100000000000"});
    EXPECT_EQ(image(21), QStringList{"0.000000000000"});
    // The x part of the height vector is minus the sine of the angle, which at angle 0 can be a
    // negative zero, so either sign is accepted.
    EXPECT_TRUE(image(12) == QStringList{"0.000000000000"} || image(12) == QStringList{"-0.000000000000"}) << image(12).join(u',').toStdString();
    EXPECT_EQ(image(13), QStringList{"1000.0"});
    EXPECT_EQ(image(23), QStringList{"500.0"});
    // The clip box runs along the outer pixel edges, half a pixel beyond the centres: from -0.5 to
    // 1000 - 0.5 = 999.5, and below to 500 - 0.5 = 499.5. Both corners use the same code, hence
    // two values.
    EXPECT_EQ(image(14), (QStringList{"-0.5", "999.5"}));
    EXPECT_EQ(image(24), (QStringList{"-0.5", "499.5"}));
    // Transparency is the bit of value 8: 15 with it, 7 without it, as the last check of this test
    // shows.
    EXPECT_EQ(image(70), QStringList{"15"});
    // The 280 characters are spread over repeated 310 groups; the first takes 254, which leaves 26
    // for what follows.
    EXPECT_EQ(image(310).join(QString()).size(), 280);
    EXPECT_EQ(image(310).first().size(), 254);
    // Groups compares the whole entity name, so IMAGE and IMAGEDEF are not mixed up.
    const auto def = [&](int code) { return Groups(lines, QStringLiteral("IMAGEDEF"), code); };
    EXPECT_EQ(def(1), QStringList{"C:\\maps\\sheet_12.tif"});
    EXPECT_EQ(def(11), QStringList{"0.100000000000"});
    EXPECT_EQ(def(21), QStringList{"0.100000000000"});
    EXPECT_TRUE(lines.contains(QStringLiteral("SHEET_12")));
    // Group codes stand right-aligned in three characters, longer ones as they are.
    EXPECT_EQ(lines.mid(0, 4), (QStringList{"  0", "SECTION", "  2", "HEADER"}));
    EXPECT_TRUE(lines.contains(QStringLiteral("1001")));
    EXPECT_EQ(lines.mid(lines.size() - 2), (QStringList{"  0", "EOF"}));
    EXPECT_EQ(Groups(RasterDxfLines("a.tif", 0, 0, 1, 1, 0, 1, 1, false), QStringLiteral("IMAGE"), 70), QStringList{"7"});
}

TEST(RasterDxf, HeaderHoldsItsVariablesInOrder)
{
    const QStringList lines = RasterDxfLines(QStringLiteral("a.tif"), 0, 0, 1, 1, 0, 1, 1, true);
    QStringList names;
    // The scan ends at the first ENDSEC, so it covers the header section alone; a code 9 comes
    // before each variable's name.
    for (qsizetype i = 0; i + 1 < lines.size() && lines[i + 1] != u"ENDSEC"; i += 2)
        if (lines[i] == u"  9")
            names << lines[i + 1];
    // Adding or dropping a header variable changes this count, so the number has to move together
    // with the writer.
    EXPECT_EQ(names.size(), 161);
    EXPECT_EQ(names.first(), u"$ACADVER");
    EXPECT_EQ(names.last(), u"$SAVEIMAGES");
    EXPECT_EQ(names.indexOf(QStringLiteral("$HANDSEED")), names.indexOf(QStringLiteral("$HANDLING")) + 1);
}

TEST(RasterDxf, ImageKeyCapitalisesOnlyAsciiLetters)
{
    // The key is the file name without folder and extension, whichever slash parts the folders.
    EXPECT_EQ(RasterDxfImageKey(QStringLiteral("C:\\maps\\sheet_12.tif")), u"SHEET_12");
    // In łódź only the d is an ASCII letter, so it alone is capitalised in that word.
    EXPECT_EQ(RasterDxfImageKey(QStringLiteral("/d/mapa_łódź.tif")), u"MAPA_łóDź");
}

TEST(RasterDxf, WrittenInWindows1250WithCrLfAndTheSameTwice)
{
    TempTree tree;
    const QString dxf = tree.file(QStringLiteral("a.dxf"));
    const QString raster = QStringLiteral("/d/mapa_łódź.tif");
    ASSERT_TRUE(ExportRasterDxf(dxf, raster, 1, 2, 3, 4, 0.5, 30, 40, true));
    const QByteArray first = tree.read(QStringLiteral("a.dxf"));
    EXPECT_TRUE(first.contains(os::ToCp1250(raster) + "\r\n"));
    // The single bytes for ł, ó and ź do not form valid UTF-8, so a file written in UTF-8 would
    // fail here.
    EXPECT_FALSE(os::IsValidUtf8(first));
    // Equal counts mean that no line feed stands without its carriage return.
    EXPECT_EQ(first.count("\n"), first.count("\r\n"));
    // The second export replaces an existing file. Equal bytes require that nothing which changes
    // between runs, such as the current time, gets into the drawing.
    ASSERT_TRUE(ExportRasterDxf(dxf, raster, 1, 2, 3, 4, 0.5, 30, 40, true));
    EXPECT_EQ(tree.read(QStringLiteral("a.dxf")), first);
}

TEST(RasterDxf, FailuresLeaveTheOldFileAndSayWhy)
{
    TempTree tree;
    const QString dxf = tree.write(QStringLiteral("a.dxf"), "old");
    QString error;
    // Windows-1250 has no Cyrillic letters, so this path cannot be encoded; the message has to
    // quote it.
    EXPECT_FALSE(ExportRasterDxf(dxf, QStringLiteral("/d/карта.tif"), 0, 0, 1, 1, 0, 1, 1, true, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("карта"))) << error.toStdString();
    EXPECT_EQ(tree.read(QStringLiteral("a.dxf")), "old");
    error.clear();
    // The folder does not exist, so the failure here comes from opening the file and not from its
    // content.
    EXPECT_FALSE(ExportRasterDxf(tree.file(QStringLiteral("missing/a.dxf")), QStringLiteral("a.tif"), 0, 0, 1, 1, 0, 1, 1,
                                 true, &error));
    EXPECT_FALSE(error.isEmpty());

    // A name whose line break would add an entity of its own choosing: nothing is written.
    for (const char* name : {"/d/a\n  0\nLINE\n  8\nEVIL\n.tif", "/d/a\r.tif"}) {
        // Cleared on each round, so that the message checked below comes from this call and not
        // from an earlier one.
        error.clear();
        EXPECT_FALSE(ExportRasterDxf(dxf, QString::fromUtf8(name), 0, 0, 1, 1, 0, 1, 1, true, &error)) << name;
        EXPECT_TRUE(error.contains(QStringLiteral("CR lub LF"))) << error.toStdString();
        EXPECT_EQ(tree.read(QStringLiteral("a.dxf")), "old");
        // The same refusal without an error pointer, which may be left out, and for a target that
        // does not exist yet: no empty file may be left behind.
        EXPECT_FALSE(ExportRasterDxf(tree.file(QStringLiteral("new.dxf")), QString::fromUtf8(name), 0, 0, 1, 1, 0, 1, 1, true));
        EXPECT_FALSE(QFile::exists(tree.file(QStringLiteral("new.dxf"))));
    }
}

// ezdxf reads the file as a drawing: a clean audit, one image with its placement and its definition.
TEST(RasterDxf, EzdxfReadsThePlacement)
{
    // The interpreter's presence is tested first, then a trial import, whose exit code is not 0
    // when the module is missing.
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ||
        QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import ezdxf")}) != 0)
        GTEST_SKIP() << "cross-check tool 'python3-ezdxf' is not installed";
    TempTree tree;
    struct Case {
        const char* name;
        const char* raster;
        double x, y, width, height, angle;
        int w, h;
        bool transparent;
    };
    // The quarter turn also has large coordinates with fractions, which would show lost digits in
    // the insertion point.
    const Case cases[] = {
        {"unrotated", "C:\\maps\\sheet_12.tif", 5000, 6000, 100, 50, 0, 1000, 500, true},
        {"quarter_turn", "/maps/a.tif", 7400000.5, 5500000.25, 100, 50, std::numbers::pi / 2, 1000, 500, true},
        {"polish_name_opaque", "/maps/mapa_łódź.tif", 10, 20, 30, 40, 0.3, 300, 400, false},
    };
    // The script prints one JSON object. 'images' is the length of the whole model space, so 1
    // also means that the image is the only entity, and 'fixes' counts what the audit had to
    // repair.
    const QString script = QStringLiteral(
        "import sys, json, ezdxf\n"
        "doc = ezdxf.readfile(sys.argv[1])\n"
        "a = doc.audit()\n"
        "img = doc.modelspace().query('IMAGE')[0]\n"
        "d = img.dxf\n"
        "print(json.dumps({'errors': len(a.errors), 'fixes': len(a.fixes), 'images': len(doc.modelspace()),\n"
        "  'insert': list(d.insert), 'u': list(d.u_pixel), 'v': list(d.v_pixel), 'size': list(d.image_size),\n"
        "  'flags': d.flags, 'file': img.image_def.dxf.filename}))\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dxf = tree.file(QString::fromLatin1(c.name) + QStringLiteral(".dxf"));
        const QString raster = QString::fromUtf8(c.raster);
        ASSERT_TRUE(ExportRasterDxf(dxf, raster, c.x, c.y, c.width, c.height, c.angle, c.w, c.h, c.transparent));
        const QJsonObject o = QJsonDocument::fromJson(RunTool(QStringLiteral("/usr/bin/python3"), {"-c", script, dxf})).object();
        // Output that is empty or not JSON gives an empty object; stopping here keeps the missing
        // keys from being compared as zeros.
        ASSERT_FALSE(o.isEmpty());
        EXPECT_EQ(o["errors"].toInt(), 0);
        EXPECT_EQ(o["fixes"].toInt(), 0);
        EXPECT_EQ(o["images"].toInt(), 1);
        const QJsonArray insert = o["insert"].toArray(), u = o["u"].toArray(), v = o["v"].toArray(), size = o["size"].toArray();
        EXPECT_NEAR(insert[0].toDouble(), c.x, 1e-9);
        EXPECT_NEAR(insert[1].toDouble(), c.y, 1e-9);
        // At the quarter turn the width vector is (0, 0.1) and the height vector (-0.1, 0). Twelve
        // written decimals round by at most 5e-13, well inside the tolerance.
        EXPECT_NEAR(u[0].toDouble(), std::cos(c.angle) * c.width / c.w, 1e-11);
        EXPECT_NEAR(u[1].toDouble(), std::sin(c.angle) * c.width / c.w, 1e-11);
        EXPECT_NEAR(v[0].toDouble(), -std::sin(c.angle) * c.height / c.h, 1e-11);
        EXPECT_NEAR(v[1].toDouble(), std::cos(c.angle) * c.height / c.h, 1e-11);
        EXPECT_EQ(size[0].toDouble(), c.w);
        EXPECT_EQ(size[1].toDouble(), c.h);
        EXPECT_EQ(o["flags"].toInt(), c.transparent ? 15 : 7);
        EXPECT_EQ(o["file"].toString(), raster);
    }
}

// A reader opening the file at its extents or its active view sees the image whole, at every rotation;
// a pixel count of 0 is the raster file's.
TEST(RasterDxf, EzdxfFindsTheImageInsideTheExtentsAndTheView)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ||
        QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import ezdxf")}) != 0)
        GTEST_SKIP() << "cross-check tool 'python3-ezdxf' is not installed";
    TempTree tree;
    const QString raster = tree.file(QStringLiteral("scan.png"));
    // Only the size of this picture matters: the case with pixel counts of 0 has to find 40 by 30
    // in it.
    ASSERT_TRUE(QImage(40, 30, QImage::Format_RGB32).save(raster));
    struct Case {
        const char* name;
        double angle;
        int w, h; // 0: the file's
    };
    // Each rotation makes other corners the outermost. At minus seventy degrees the insertion
    // corner is no longer the lowest, so extents measured from it alone would be wrong.
    const Case cases[] = {
        {"unrotated", 0, 400, 300},
        {"quarter_turn", std::numbers::pi / 2, 400, 300},
        {"thirty_degrees", 30 * std::numbers::pi / 180, 400, 300},
        {"minus_seventy_degrees", -70 * std::numbers::pi / 180, 0, 0},
    };
    // The image's corners from its placement, the header's extents and the active view's box.
    const QString script = QStringLiteral(
        "import sys, json, ezdxf\n"
        "doc = ezdxf.readfile(sys.argv[1])\n"
        "img = doc.modelspace().query('IMAGE')[0].dxf\n"
        "w, h = img.image_size.x, img.image_size.y\n"
        "o, u, v = img.insert, img.u_pixel, img.v_pixel\n"
        "corners = [list(o), list(o + u * w), list(o + v * h), list(o + u * w + v * h)]\n"
        "vp = doc.viewports.get('*ACTIVE')[0].dxf\n"
        "print(json.dumps({'corners': corners, 'size': [w, h], 'min': list(doc.header['$EXTMIN']),\n"
        "  'max': list(doc.header['$EXTMAX']), 'center': list(vp.center), 'height': vp.height, 'ratio': vp.aspect_ratio}))\n");
    const double x = 7400000.5, y = 5500000.25, width = 100, height = 75;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dxf = tree.file(QString::fromLatin1(c.name) + QStringLiteral(".dxf"));
        ASSERT_TRUE(ExportRasterDxf(dxf, raster, x, y, width, height, c.angle, c.w, c.h, false));
        const QJsonObject o = QJsonDocument::fromJson(RunTool(QStringLiteral("/usr/bin/python3"), {"-c", script, dxf})).object();
        ASSERT_FALSE(o.isEmpty());
        const QJsonArray size = o["size"].toArray();
        EXPECT_EQ(size[0].toDouble(), c.w ? c.w : 40);
        EXPECT_EQ(size[1].toDouble(), c.h ? c.h : 30);
        // The starting values lie beyond any coordinate used here, so the first corner replaces
        // them.
        double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
        for (const QJsonValue& corner : o["corners"].toArray())
            for (int k = 0; k < 2; ++k) {
                // At thirty degrees, relative to the insertion point, the corners are about (0,
                // 0), (86.6, 50), (-37.5, 65) and (49.1, 115), so the box is 124.1 wide and 115
                // high.
                lo[k] = std::min(lo[k], corner.toArray()[k].toDouble());
                hi[k] = std::max(hi[k], corner.toArray()[k].toDouble());
            }
        for (int k = 0; k < 2; ++k) {
            EXPECT_NEAR(o["min"].toArray()[k].toDouble(), lo[k], 1e-6);
            EXPECT_NEAR(o["max"].toArray()[k].toDouble(), hi[k], 1e-6);
            EXPECT_NEAR(o["center"].toArray()[k].toDouble(), (lo[k] + hi[k]) / 2, 1e-6);
        }
        // A view stores its height and the ratio of width to height, so the width is their
        // product. Both must match the box without a margin.
        EXPECT_NEAR(o["height"].toDouble(), hi[1] - lo[1], 1e-6);
        EXPECT_NEAR(o["ratio"].toDouble() * o["height"].toDouble(), hi[0] - lo[0], 1e-6);
    }
    // No pixel count and no readable file: refused, nothing written.
    QString why;
    // Pixel counts of 0 make the export depend on the raster file, which is missing here.
    EXPECT_FALSE(ExportRasterDxf(tree.file(QStringLiteral("none.dxf")), tree.file(QStringLiteral("missing.tif")), x, y, width, height,
                                 0, 0, 0, false, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(tree.file(QStringLiteral("none.dxf"))));
}

} // namespace
