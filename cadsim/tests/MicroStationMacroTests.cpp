// The BASIC macros the CAD link generates, run by the simulated MicroStation over a small design file
// with scripted input: their answer files byte for byte and the drawing as the macro leaves it.
#include "cadsim/Simulator.h"
#include "cadsim/tests/SimTestSupport.h"
#include "platform/os/TempFolder.h"
#include "testdata/support/BasicFixture.h"
#include "testdata/support/TestSupport.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace cadsim;

namespace {

// A small design file: a line, a line string, a shape, a text, a cell of two lines, a point string,
// an arc and an element of a reference file.
const char* const kDesignFile = R"(document C:/dgn/plan.dgn
element LINE level=Roads color=3 weight=2 style=0 points=7500000,5600000,0;7500010.5,5600020.25,0 handle=A1
element LINESTRING level=Roads color=1 points=7500100,5600100,0;7500110,5600100,0;7500110,5600110,0 handle=A2
element SHAPE level=Parcels color=2 points=7500200,5600200,0;7500300,5600200,0;7500300,5600300,0;7500200,5600300,0;7500200,5600200,0 handle=S1
element TEXT level=Names color=4 text="Działka 12" points=7500250,5600250,0 rotation=0.5 char-width=2 char-height=2.5 font=3 font-name=ENGINEERING just=2 handle=T1
element CELL level=Cells block=PKT points=7500400,5600400,0 handle=C1
component LINE level=Cells color=5 points=7500399,5600400,0;7500401,5600400,0 handle=C1A
component LINE level=Cells color=5 points=7500400,5600399,0;7500400,5600401,0 handle=C1B
element POINTSTRING level=Points points=7500500,5600500,0;7500501,5600501,1 handle=P1
element ARC level=Arcs points=7500600,5600600,0 axis=10 axis2=10 start=0 sweep=1.5 handle=R1
element LINE level=Ref points=1,1,0;2,2,0 model=1 handle=F1
)";

// Runs one BASIC macro after another in the simulator and reads the files it answers in.
// RunFixture builds a new simulator each time, so the drawing, the journal and the active command
// start afresh, while the folder tree stays for the whole test: answers of earlier runs lie there
// until a test removes or overwrites them. The simulator is not started, as the macros go in
// directly through keyins()->Run.
class MacroFixture : public ::testing::Test {
protected:
    // Runs the fixture through the MACRO keyin, "{DIR}" standing for the test's folder.
    void RunFixture(const QString& name, const QString& script, const QString& profile = QStringLiteral("microstation-v8"),
                    const std::map<QString, QString>& fill = {})
    {
        // Ends the previous simulator, and with it each reference into its drawing.
        sim = std::make_unique<Simulator>(simtest::ProfileNamed(profile));
        QString why;
        // The test's script comes after the design file, so it can add variables and scripted
        // input, select by handle, or open another document. A failing ASSERT leaves RunFixture
        // only; the test itself goes on.
        ASSERT_TRUE(sim->RunScript(QString::fromUtf8(kDesignFile) + script, &why)) << why.toStdString();
        QByteArray source = testsupport::ReadBasicFixture(testsupport::TestDataPath(QStringLiteral("basic/") + name));
        ASSERT_FALSE(source.isEmpty()) << name.toStdString();
        source.replace("{DIR}", Dir().toUtf8());
        for (const auto& [key, value] : fill)
            source.replace(key.toUtf8(), value.toUtf8());
        // Every fixture runs under this one name, over the file of the run before.
        const QString path = tree.write(QStringLiteral("vtustnc.bas"), source);
        sim->keyins()->Run(QStringLiteral("MACRO ") + path);
    }

    QString Dir() const { return tree.path(); }
    QByteArray Out(const QString& name) const { return tree.read(name); }
    bool Journalled(const QString& line) const { return sim->journal().Lines().contains(line); }
    // Needs an active document, which the design file opens; the reference is good until the next
    // RunFixture.
    Document& Doc() { return *sim->drawing().Active(); }

    testsupport::TempTree tree;
    std::unique_ptr<Simulator> sim;
};

TEST_F(MacroFixture, QueriesAnswerInTheirFiles)
{
    RunFixture(QStringLiteral("version.bas"), {});
    EXPECT_EQ(Out(QStringLiteral("version.tmp")), "08.11.09.357\r\n");
    RunFixture(QStringLiteral("version.bas"), {}, QStringLiteral("microstation-v7"));
    EXPECT_EQ(Out(QStringLiteral("version.tmp")), "07.01.05.01\r\n");

    // The variables belong to this run's simulator; the next run has none, so the same macro meets
    // unknown expressions.
    RunFixture(QStringLiteral("angle.bas"), QStringLiteral("variable tcb->tentsubmode 0\nvariable tcb->anglefmt 2\n"));
    EXPECT_EQ(Out(QStringLiteral("angle.tmp")), "\"0\"\r\n\"2\"\r\n");
    RunFixture(QStringLiteral("angle.bas"), {}); // unknown expressions: Resume Next leaves both empty
    EXPECT_EQ(Out(QStringLiteral("angle.tmp")), "\"\"\r\n\"\"\r\n");

    RunFixture(QStringLiteral("completion.bas"), QStringLiteral("variable MS_RFDIR /refs/\n"));
    EXPECT_EQ(Out(QStringLiteral("config.tmp")), "/refs/\r\n");
    // BASIC prints a number with a blank on each side, the first in place of the sign.
    EXPECT_EQ(Out(QStringLiteral("marker")), " 123 \r\n");

    RunFixture(QStringLiteral("queue_wait.bas"), {});
    EXPECT_EQ(Out(QStringLiteral("wait.bas.tmp")), " 123 \r\n");
}

TEST_F(MacroFixture, TheVbaRunnerLoadsRunsAndUnloadsTheProject)
{
    // Must exist before the macro runs, or the load would fail.
    tree.write(QStringLiteral("Hookplane_1_2.mvba"), "VBA project");
    RunFixture(QStringLiteral("vba_runner.bas"), {});
    EXPECT_TRUE(Journalled(QStringLiteral("macro ThisDrawing.GetDrawingBoundingBox")));
    EXPECT_TRUE(sim->state().loadedProjects.isEmpty());
    // This macro answers in the private temp folder, not in the test's tree.
    QFile out(os::PrivateTempDir() + QStringLiteral("Hookplane_out.tmp"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_TRUE(out.readAll().startsWith("1\r\n"));
}

TEST_F(MacroFixture, ZoomAndDefaultCommandDriveTheKeyinStream)
{
    RunFixture(QStringLiteral("zoom.bas"), {});
    EXPECT_TRUE(Journalled(QStringLiteral("prompt \"Pokaż punkt\"")));
    EXPECT_TRUE(Journalled(QStringLiteral("keyin \"PAN VIEW 1\"")));
    EXPECT_TRUE(Journalled(QStringLiteral("datapoint 7500123.25 5600456.5 0.0 view=1")));
    EXPECT_EQ(sim->keyins()->activeCommand(), QStringLiteral("PAN VIEW 1"));

    // Gives the second macro an active command to clear.
    sim->keyins()->Run(QStringLiteral("PLACE LINE"));
    QFile in(testsupport::TestDataPath(QStringLiteral("basic/default_command.bas")));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // Run by hand on the same simulator, since RunFixture would build a new one without the active
    // PLACE LINE.
    sim->keyins()->Run(QStringLiteral("MACRO ") + tree.write(QStringLiteral("default.bas"), in.readAll()));
    EXPECT_EQ(sim->keyins()->activeCommand(), QString());
}

TEST_F(MacroFixture, ExtentsAndSelection)
{
    RunFixture(QStringLiteral("extents.bas"), {});
    // y before x, the least corner and then the greatest. The greatest is the second point of P1,
    // 7500501,5600501: neither the arc centred at 7500600,5600600 nor the reference's 1,1 counts.
    EXPECT_EQ(Out(QStringLiteral("extents.tmp")), " 5600000 \r\n 7500000 \r\n 5600501 \r\n 7500501 \r\n");

    RunFixture(QStringLiteral("selection.bas"), QStringLiteral("select A2\n"));
    EXPECT_EQ(Out(QStringLiteral("selection.tmp")), " 5600100 \r\n 7500100 \r\n 5600100 \r\n 7500110 \r\n 5600110 \r\n 7500110 \r\n");
    // Otherwise the next check could pass or fail on the old answer.
    QFile::remove(tree.file(QStringLiteral("selection.tmp")));
    RunFixture(QStringLiteral("selection.bas"), {}); // nothing selected: the first and third vertex of the last shape
    EXPECT_EQ(Out(QStringLiteral("selection.tmp")), " 5600200 \r\n 7500200 \r\n 5600300 \r\n 7500300 \r\n");
}

// One scripted user and what is expected of the macro: input is run as script after the design
// file, files gives the exact bytes of each answer, and check, which may be empty, looks at the
// simulator afterwards.
struct InputRow {
    const char* name;
    const char* fixture;
    const char* input;
    std::map<QString, QByteArray> files; // "" for a file that must not exist
    std::function<void(MacroFixture&, Simulator&)> check;
};

TEST_F(MacroFixture, InputMacrosTakeTheScriptedUser)
{
    // The closed polygon shows two counts: four clicks are written, the closing one included, but
    // the fence keeps three vertices. After a reset the two clicks stay in the answer and no fence
    // is set. point.bas writes y before x, while polygon, rectangle and pick write x first:
    // 7500399, 5600400 is the first vertex of C1A.
    const InputRow rows[] = {
        {"polygon closed on its first vertex", "polygon.bas", "point 0 0 0\npoint 10 0 0\npoint 10 10 0\npoint 0 0 0\n",
         {{QStringLiteral("shape.tmp"), " 0 \r\n 0 \r\n 10 \r\n 0 \r\n 10 \r\n 10 \r\n 0 \r\n 0 \r\n"}, {QStringLiteral("shape_.tmp"), "123\r\n"}},
         [](MacroFixture&, Simulator& s) { EXPECT_EQ(s.drawing().Active()->fence.size(), 3u); }},
        {"polygon reset after two clicks", "polygon.bas", "point 0 0 0\npoint 10 0 0\nreset\n",
         {{QStringLiteral("shape.tmp"), " 0 \r\n 0 \r\n 10 \r\n 0 \r\n"}, {QStringLiteral("shape_.tmp"), "123\r\n"}},
         [](MacroFixture&, Simulator& s) { EXPECT_TRUE(s.drawing().Active()->fence.empty()); }},
        {"point clicked", "point.bas", "motion 1 1 0\npoint 7500010 5600020 3.5 view=2\n",
         {{QStringLiteral("pt"), " 5600020 \r\n 7500010 \r\n 3.5 \r\n"}, {QStringLiteral("pt_"), "ok\r\n"}}, {}},
        {"point reset", "point.bas", "reset\n", {{QStringLiteral("pt"), ""}, {QStringLiteral("pt_"), "break\r\n"}}, {}},
        {"point typed command", "point.bas", "type PLACE LINE\n", {{QStringLiteral("pt"), ""}, {QStringLiteral("pt_"), "break\r\n"}}, {}},
        {"point without input is Escape", "point.bas", "", {{QStringLiteral("pt_"), "break\r\n"}}, {}},
        {"pick of a cell's component answers the cell", "pick.bas", "select A1\npick C1A\n",
         {{QStringLiteral("pick.tmp"), " 2560\r\n 7500399\r\n 5600400\r\n 0\r\n 0 \r\n"}, {QStringLiteral("pick_.tmp"), "123\r\n"}},
         [](MacroFixture&, Simulator& s) { EXPECT_TRUE(s.drawing().Active()->selection.isEmpty()); }},
        {"pick in a reference file", "pick.bas", "pick F1\n",
         {{QStringLiteral("pick.tmp"), " 4096\r\n 1\r\n 1\r\n 0\r\n 1\r\n"}}, {}},
        {"pick missed", "pick.bas", "miss\n", {{QStringLiteral("pick.tmp"), ""}, {QStringLiteral("pick_.tmp"), "123\r\n"}}, {}},
        {"pick answered by a command", "pick.bas", "type PLACE LINE\n",
         {{QStringLiteral("pick.tmp"), ""}, {QStringLiteral("pick_.tmp"), "123\r\n"}},
         [](MacroFixture&, Simulator& s) { EXPECT_EQ(s.keyins()->activeCommand(), QStringLiteral("PLACE LINE")); }},
        {"rectangle", "rectangle.bas", "point 10 20 0\npoint 0 5 0\n",
         {{QStringLiteral("rect.tmp"), " 10 \r\n 20 \r\n 0 \r\n 5 \r\n"}, {QStringLiteral("rect_.tmp"), "123\r\n"}},
         [](MacroFixture&, Simulator& s) {
             // A named value, because the commas inside the braces would split the macro's
             // arguments. The corners stay in click order, not sorted.
             const std::vector<Point3> box{{10, 20, 0}, {0, 5, 0}};
             EXPECT_EQ(s.drawing().Active()->fence, box);
         }},
        {"rectangle reset after the first corner", "rectangle.bas", "point 10 20 0\nreset\n",
         {{QStringLiteral("rect.tmp"), " 10 \r\n 20 \r\n"}}, {}},
    };
    for (const InputRow& row : rows) {
        SCOPED_TRACE(row.name);
        RunFixture(QString::fromLatin1(row.fixture), QString::fromLatin1(row.input));
        for (const auto& [file, bytes] : row.files) {
            // Empty bytes stand for a file that must not be there, so a row cannot expect an empty
            // file.
            if (bytes.isEmpty())
                EXPECT_FALSE(QFile::exists(tree.file(file))) << file.toStdString();
            else
                EXPECT_EQ(Out(file), bytes) << file.toStdString();
        }
        if (row.check)
            row.check(*this, *sim);
        // An answer left behind would break a later row that expects no file. Files the row does
        // not name are neither checked nor removed.
        for (const auto& [file, bytes] : row.files)
            QFile::remove(tree.file(file));
    }
}

TEST_F(MacroFixture, RasterAttachAndDetach)
{
    // The file must really exist: the same macro answers 0 for a path without a file.
    const QString raster = tree.write(QStringLiteral("map.tif"), "raster");
    RunFixture(QStringLiteral("attach.bas"), {}, QStringLiteral("microstation-v7"), {{QStringLiteral("{RASTER}"), raster}});
    EXPECT_EQ(Out(QStringLiteral("attach.tmp")), " 1 \r\n");
    ASSERT_EQ(Doc().rasters.size(), 1u);
    const Raster& r = Doc().rasters[0];
    EXPECT_EQ(r.path, raster);
    EXPECT_EQ(r.x, 7500000);
    EXPECT_EQ(r.y, 5600000);
    EXPECT_EQ(r.width, 50);
    EXPECT_EQ(r.height, 100);

    RunFixture(QStringLiteral("attach.bas"), {}, QStringLiteral("microstation-v7"),
               {{QStringLiteral("{RASTER}"), tree.file(QStringLiteral("missing.tif"))}});
    EXPECT_EQ(Out(QStringLiteral("attach.tmp")), " 0 \r\n");
    EXPECT_TRUE(Doc().rasters.empty());

    // The raster is attached by the script at first, and the journal line proves that the macro
    // took it off, since an empty list alone would also fit a drawing that never had one.
    RunFixture(QStringLiteral("detach.bas"), QStringLiteral("raster ") + raster + QStringLiteral(" 0 0 10 10\n"));
    EXPECT_TRUE(Doc().rasters.empty());
    EXPECT_TRUE(Journalled(QStringLiteral("raster detached ") + QuoteText(raster)));
}

TEST_F(MacroFixture, GridMacrosDrawCellsTextsAndCrosses)
{
    // The later document statement makes an empty drawing active, so the count holds only what the
    // macro drew.
    RunFixture(QStringLiteral("grid_cells.bas"), QStringLiteral("document C:/dgn/empty.dgn\n"));
    ASSERT_EQ(Doc().elements.size(), 2u);
    EXPECT_EQ(Doc().elements[1].type, QStringLiteral("CELL"));
    EXPECT_EQ(Doc().elements[1].points[0], (Point3{150, 200, 0}));

    RunFixture(QStringLiteral("grid_texts.bas"), QStringLiteral("document C:/dgn/empty.dgn\n"));
    ASSERT_EQ(Doc().elements.size(), 2u);
    EXPECT_EQ(Doc().elements[0].text, QStringLiteral("P1"));
    EXPECT_EQ(Doc().elements[1].text, QStringLiteral("P3"));
    EXPECT_EQ(sim->keyins()->settings().at(QStringLiteral("ACTIVE TXJ")), QStringLiteral("lb"));

    RunFixture(QStringLiteral("grid_crosses.bas"), QStringLiteral("document C:/dgn/empty.dgn\n"));
    ASSERT_EQ(Doc().elements.size(), 12u); // three nodes, four strokes each
    // Each checked stroke starts at its node and is 2.5 long: the first goes down from 100,300 to
    // 297.5, the last right from 200,300 to 202.5.
    EXPECT_EQ(Doc().elements[0].points, (std::vector<Point3>{{100, 300, 0}, {100, 297.5, 0}}));
    EXPECT_EQ(Doc().elements[11].points, (std::vector<Point3>{{200, 300, 0}, {202.5, 300, 0}}));

    // It shares the macro's base name and must be there before the run; RunFixture does not clear
    // the folder.
    tree.write(QStringLiteral("vtustnc.bab"), " \r\n"); // the break file stops the crosses
    RunFixture(QStringLiteral("grid_crosses.bas"), QStringLiteral("document C:/dgn/empty.dgn\n"));
    EXPECT_TRUE(Doc().elements.empty());
}

// A run compared with a stored answer: output is the file the macro writes in the test's folder,
// golden the expected one under basic/expected.
struct GoldenRow {
    const char* fixture;
    const char* profile;
    const char* script;
    const char* output;
    const char* golden;
};

TEST_F(MacroFixture, PointsExportAndElementDumpMatchTheirAnswerFiles)
{
    // Two rows share the selection's golden file, because the fence from 7500050,5600050 to
    // 7500150,5600150 encloses A2 alone and so must answer as select A2 does. dump_pick.bas has
    // two rows as well, one for dump.tmp and one for point.tmp.
    const GoldenRow rows[] = {
        {"points_kind0.bas", "microstation-v7", "", "points.tmp", "points_kind0.txt"},
        {"points_kind1.bas", "microstation-v7", "", "points.tmp", "points_kind1.txt"},
        {"points_kind1_selection.bas", "microstation-v7", "select A2\n", "points.tmp", "points_kind1_selection.txt"},
        {"points_kind1_selection.bas", "microstation-v7", "fence 7500050,5600050;7500150,5600050;7500150,5600150;7500050,5600150\n", "points.tmp", "points_kind1_selection.txt"},
        {"points_kind2.bas", "microstation-v7", "", "points.tmp", "points_kind2.txt"},
        {"points_kind3.bas", "microstation-v7", "", "points.tmp", "points_kind3.txt"},
        {"points_kind4.bas", "microstation-v7", "", "points.tmp", "points_kind4.txt"},
        {"points_kind5.bas", "microstation-v7", "", "points.tmp", "points_kind5.txt"},
        {"points_kind6.bas", "microstation-v7", "", "points.tmp", "points_kind6.txt"},
        {"dump_all.bas", "microstation-v8", "", "dump.tmp", "dump_all.txt"},
        {"dump_all_v7.bas", "microstation-v7", "", "dump.tmp", "dump_all_v7.txt"},
        {"dump_selection.bas", "microstation-v8", "select T1 C1\n", "dump.tmp", "dump_selection.txt"},
        {"dump_pick.bas", "microstation-v8", "pick C1B\n", "dump.tmp", "dump_pick.txt"},
        {"dump_pick.bas", "microstation-v8", "pick C1B\n", "point.tmp", "dump_pick_point.txt"},
        {"dump_position.bas", "microstation-v8", "", "dump.tmp", "dump_position.txt"},
    };
    for (const GoldenRow& row : rows) {
        SCOPED_TRACE(row.fixture);
        RunFixture(QString::fromLatin1(row.fixture), QString::fromLatin1(row.script), QString::fromLatin1(row.profile),
                   {{QStringLiteral("{F}"), QStringLiteral("1536")}});
        QFile golden(testsupport::TestDataPath(QStringLiteral("basic/expected/") + QLatin1String(row.golden)));
        ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << row.golden;
        EXPECT_EQ(Out(QString::fromLatin1(row.output)), golden.readAll()) << row.golden;
        // Equal bytes would not show an error that the macro passed over, so the journal is
        // searched as well, for the word anywhere in it.
        EXPECT_FALSE(sim->journal().Text().contains(QStringLiteral("error"))) << sim->journal().Text().toStdString();
        // Without this a row whose macro wrote nothing could match the answer of the row before
        // it, as the two selection rows do.
        QFile::remove(tree.file(QString::fromLatin1(row.output)));
    }
}

} // namespace
