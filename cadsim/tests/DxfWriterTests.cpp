// The drawing as a DXF file, read back by ezdxf: each kind of element where the drawing holds it, its
// layer, height, rotation and alignment; the script statement that saves it.
#include "cadsim/model/DxfWriter.h"
#include "cadsim/model/Script.h"
#include "calibration/tests/ToolRun.h"
#include "testdata/support/TestSupport.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <numbers>

namespace {

// Saves a drawing with SaveDrawingDxf and has ezdxf, an independent reader, tell what the file
// holds. Of() makes the elements; Dump() runs the Python text kDump on the saved path and parses
// the JSON it prints, and ExpectPoint compares its coordinates. HasEzdxf asks python3 to import
// the module, after checking that the program exists, and the test is skipped where that fails.
// The script statement is tested without Python, by the text it answers and the bytes of the file.
bool HasEzdxf()
{
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) &&
           QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import ezdxf")}) == 0;
}

// Every entity of the model space as one JSON object; the audit's error count first.
const char* kDump = R"PY(
import sys, json, ezdxf
doc = ezdxf.readfile(sys.argv[1])
out = {"errors": len(doc.audit().errors), "layers": sorted(l.dxf.name for l in doc.layers), "entities": []}
for e in doc.modelspace():
    d = {"type": e.dxftype(), "layer": e.dxf.layer}
    if e.dxftype() == "LINE":
        d["points"] = [list(e.dxf.start), list(e.dxf.end)]
    elif e.dxftype() == "POINT":
        d["points"] = [list(e.dxf.location)]
    elif e.dxftype() == "TEXT":
        d.update(points=[list(e.dxf.insert)], text=e.dxf.text, height=e.dxf.height, rotation=e.dxf.rotation,
                 halign=e.dxf.halign, valign=e.dxf.valign, align=list(e.dxf.align_point) if e.dxf.hasattr("align_point") else None)
    elif e.dxftype() == "INSERT":
        d.update(points=[list(e.dxf.insert)], block=e.dxf.name, scale=e.dxf.xscale, rotation=e.dxf.rotation,
                 defined=e.dxf.name in doc.blocks)
    out["entities"].append(d)
print(json.dumps(out))
)PY";

// Names go through Latin-1, so pass ASCII here; text, block and placement keep their defaults
// until the test sets them.
cadsim::Element Of(const char* type, const char* layer, std::vector<cadsim::Point3> points)
{
    cadsim::Element e;
    e.type = QLatin1String(type);
    e.layer = QLatin1String(layer);
    e.points = std::move(points);
    return e;
}

QJsonObject Dump(const QString& path)
{
    // The path follows the text of -c and so becomes sys.argv[1]. Output that is not JSON gives an
    // empty object, which the caller must check for.
    return QJsonDocument::fromJson(RunTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kDump), path}))
        .object();
}

void ExpectPoint(const QJsonValue& p, double x, double y, double z)
{
    const QJsonArray a = p.toArray();
    // An absent value or a null turns into an empty array and stops here, before the indices are
    // used.
    ASSERT_EQ(a.size(), 3);
    EXPECT_DOUBLE_EQ(a[0].toDouble(), x);
    EXPECT_DOUBLE_EQ(a[1].toDouble(), y);
    EXPECT_DOUBLE_EQ(a[2].toDouble(), z);
}

TEST(DxfWriter, EzdxfReadsEveryKindWhereTheDrawingHoldsIt)
{
    if (!HasEzdxf())
        GTEST_SKIP() << "cross-check tool 'python3-ezdxf' is not installed";
    testsupport::TempTree tree;
    cadsim::Drawing drawing;
    cadsim::Document& d = drawing.Open(QStringLiteral("C:\\dwg\\plan.dwg"));
    // A layer without elements must reach the layer table too.
    d.tables.layers << QStringLiteral("pusta");
    // 6500000.25 needs nine significant digits; rounded to six, the line would shift.
    d.elements.push_back(Of("LINE", "siatka", {{6500000.25, 5612300, 0}, {6500000.25, 5612305, 0}}));
    d.elements.push_back(Of("POINT", "", {{1, 2, 3}}));
    cadsim::Element centred = Of("TEXT", "opisy", {{10, 20, 0}});
    centred.text = QStringLiteral("Ż1");
    centred.placement.height = 2;
    // The drawing keeps radians and the file degrees: pi/2 is read back as 90.
    centred.placement.rotation = std::numbers::pi / 2;
    centred.placement.alignment = 10; // middle centre
    centred.placement.alignmentPoint = cadsim::Point3{11, 21, 0};
    d.elements.push_back(centred);
    cadsim::Element lines = Of("MTEXT", "opisy", {{0, 0, 0}});
    lines.text = QStringLiteral("A\nB");
    lines.placement.height = 2;
    d.elements.push_back(lines);
    cadsim::Element ustn = Of("TEXT", "Default", {{5, 5, 0}});
    ustn.text = QStringLiteral("7");
    // The alignment given as a justification name, not a number; right and top are read back as
    // halign 2 and valign 3.
    ustn.placement.justification = QStringLiteral("righttop");
    d.elements.push_back(ustn);
    cadsim::Element cell = Of("CELL", "Default", {{7000, 5000, 0}});
    cell.block = QStringLiteral("KRZ");
    cell.placement.scale = 2.5;
    d.elements.push_back(cell);
    cadsim::Element insert = Of("INSERT", "0", {{1, 1, 0}});
    // Differs from KRZ in case only. Each reference keeps its own spelling, and both must find a
    // block defined in the file.
    insert.block = QStringLiteral("krz");
    d.elements.push_back(insert);
    d.elements.push_back(Of("RASTER", "0", {{0, 0, 0}, {1, 1, 0}})); // left out

    const QString path = tree.file(QStringLiteral("plan.dxf"));
    QString why;
    ASSERT_TRUE(cadsim::SaveDrawingDxf(d, path, &why)) << why.toStdString();
    const QJsonObject o = Dump(path);
    ASSERT_FALSE(o.isEmpty());
    EXPECT_EQ(o["errors"].toInt(), 0);
    const QJsonArray layers = o["layers"].toArray();
    for (const char* layer : {"0", "Default", "opisy", "pusta", "siatka"})
        EXPECT_TRUE(layers.contains(QLatin1String(layer))) << layer;
    const QJsonArray e = o["entities"].toArray();
    // Eight elements went in and eight entities come out: the RASTER is left out, and the MTEXT of
    // two lines becomes two TEXTs, e[3] and e[4]. The others keep their order.
    ASSERT_EQ(e.size(), 8);

    EXPECT_EQ(e[0]["type"].toString(), "LINE");
    EXPECT_EQ(e[0]["layer"].toString(), "siatka");
    ExpectPoint(e[0]["points"][0], 6500000.25, 5612300, 0);
    ExpectPoint(e[0]["points"][1], 6500000.25, 5612305, 0);
    EXPECT_EQ(e[1]["type"].toString(), "POINT");
    // An element with an empty layer name lands on layer 0.
    EXPECT_EQ(e[1]["layer"].toString(), "0");
    ExpectPoint(e[1]["points"][0], 1, 2, 3);

    EXPECT_EQ(e[2]["text"].toString(), QStringLiteral("Ż1"));
    EXPECT_DOUBLE_EQ(e[2]["height"].toDouble(), 2);
    EXPECT_DOUBLE_EQ(e[2]["rotation"].toDouble(), 90);
    EXPECT_EQ(e[2]["halign"].toInt(), 1);
    EXPECT_EQ(e[2]["valign"].toInt(), 2);
    ExpectPoint(e[2]["align"], 11, 21, 0);
    // The lines of a multi-line text, one below the other.
    EXPECT_EQ(e[3]["text"].toString(), "A");
    EXPECT_EQ(e[4]["text"].toString(), "B");
    ExpectPoint(e[3]["points"][0], 0, 0, 0);
    // With height 2 the second line stands 3 lower, 1.5 times the height.
    ExpectPoint(e[4]["points"][0], 0, -3, 0);
    EXPECT_EQ(e[5]["halign"].toInt(), 2);
    EXPECT_EQ(e[5]["valign"].toInt(), 3);

    EXPECT_EQ(e[6]["type"].toString(), "INSERT");
    EXPECT_EQ(e[6]["block"].toString(), "KRZ");
    EXPECT_DOUBLE_EQ(e[6]["scale"].toDouble(), 2.5);
    EXPECT_TRUE(e[6]["defined"].toBool());
    ExpectPoint(e[6]["points"][0], 7000, 5000, 0);
    EXPECT_EQ(e[7]["block"].toString(), "krz");
    EXPECT_TRUE(e[7]["defined"].toBool());
}

TEST(DxfWriter, TheScriptStatementSavesTheActiveDocumentOrSaysWhyNot)
{
    testsupport::TempTree tree;
    cadsim::Drawing drawing;
    cadsim::Input input;
    cadsim::Faults faults;
    const cadsim::ScriptTarget target{drawing, input, faults};
    const QString path = tree.file(QStringLiteral("out dir/plan.dxf"));
    // The statement answers with an error text, or an empty string when it succeeds. The path has
    // a blank and no quotes.
    EXPECT_EQ(cadsim::RunScriptLine(QStringLiteral("save-dxf ") + path, target), QStringLiteral("no active document"));
    drawing.Open(QStringLiteral("C:\\dwg\\plan.dwg"));
    ASSERT_TRUE(cadsim::RunScript(QStringLiteral("element LINE layer=0 points=0,0,0;1,1,0"), target, nullptr));
    // A folder that does not exist: the reason, and no file.
    EXPECT_TRUE(cadsim::RunScriptLine(QStringLiteral("save-dxf ") + path, target).startsWith(QStringLiteral("cannot write")));
    EXPECT_FALSE(QFileInfo::exists(path));
    QDir().mkpath(tree.file(QStringLiteral("out dir")));
    EXPECT_EQ(cadsim::RunScriptLine(QStringLiteral("save-dxf ") + path, target), QString());
    // The element's layer 0 and first x follow its type, the codes without padding and the lines
    // ending in CR LF.
    EXPECT_TRUE(tree.read(QStringLiteral("out dir/plan.dxf")).contains("LINE\r\n8\r\n0\r\n10\r\n0\r\n"));
}

} // namespace
