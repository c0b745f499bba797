// Control points from the drawing from end to end: the window in this process with the real link, the
// simulated CAD's program in another holding the example scan's crosses tied to their map coordinates
// by lines on the layer drawn last. "Pobierz z ostatniej edytowanej warstwy" fills the table, and the
// calibration on it places the new raster where the example's own control points place it. The
// README's calibration by clicking runs on each family as a person runs it, its clicks on the CAD's
// standard input.
#include "CadsimWindowTest.h"
#include "core/VtGridModel.h"
#include "core/_Funkcje.h"
#include "mainwindow/batch/language/SheetsmithBatch.h"
#include "platform/os/TextCodec.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

struct ControlPoint {
    double rasterNorth, rasterEast, north, east;
};

// The example's control points (examples/scan.kal): raster northing and easting, map northing and easting.
std::vector<ControlPoint> ExamplePoints()
{
    QString text;
    EXPECT_TRUE(os::ReadTextFile(QStringLiteral(SHEETSMITH_SOURCE_DIR "/examples/scan.kal"), text));
    std::vector<ControlPoint> points;
    ControlPoint p{};
    for (const QString& line : os::SplitLines(text)) {
        const QString key = line.section(u'=', 0, 0), value = line.section(u'=', 1);
        if (key == QLatin1String("2"))
            p.north = value.toDouble();
        else if (key == QLatin1String("3"))
            p.east = value.toDouble();
        else if (key == QLatin1String("5"))
            p.rasterNorth = value.toDouble();
        else if (key == QLatin1String("6")) {
            p.rasterEast = value.toDouble();
            points.push_back(p);
        }
    }
    return points;
}

class PointsFromDrawing : public CadsimWindowTest {
protected:
    // The drawing: a frame on another layer first, then each cross of the scan (the scan lies at the
    // origin, a drawing unit a pixel) joined by a line to its map point, on the layer drawn last.
    QString Drawing(const char* document, const char* layerKey) const
    {
        QString script = QStringLiteral("document %1\n").arg(QLatin1String(document));
        script += QStringLiteral("element LINE points=0,0;640,0 %1=FRAME\n").arg(QLatin1String(layerKey));
        for (const ControlPoint& p : ExamplePoints())
            script += QStringLiteral("element LINE points=%1,%2;%3,%4 %5=CROSSES\n")
                          .arg(p.rasterEast, 0, 'f', 2)
                          .arg(p.rasterNorth, 0, 'f', 2)
                          .arg(p.east, 0, 'f', 2)
                          .arg(p.north, 0, 'f', 2)
                          .arg(QLatin1String(layerKey));
        return tree.write(QStringLiteral("drawing.cadsim"), script.toUtf8());
    }
    // Calibrates on the table into the file and writes its world file; the world file's six numbers.
    std::vector<double> Calibrate(TZevEdu& w, const QString& calibrated)
    {
        dialogs.Queue(ui::mrOk);
        dialogs.Queue(ui::ScriptedPolicy::Answer{}); // the progress window ends by itself
        dialogs.Queue(ui::mrOk, calibrated);
        w.CalPage().Button4Click();
        EXPECT_EQ(dialogs.Pending(), 0);
        if (!w.DestinationRaster() || w.DestinationRaster()->FilePath != calibrated)
            return {};
        w.Find<QAction>(QStringLiteral("MenuItemSaveGeorefDest"))->trigger();
        QApplication::processEvents();
        QString text;
        EXPECT_TRUE(os::ReadTextFile(QFileInfo(calibrated).path() + u'/' + QFileInfo(calibrated).completeBaseName() + QStringLiteral(".tfw"), text));
        std::vector<double> numbers;
        for (const QString& line : os::SplitLines(text))
            if (!line.trimmed().isEmpty())
                numbers.push_back(line.toDouble());
        return numbers;
    }

    void ReadTheLastLayer(const char* family, const char* document, const char* layerKey, int32_t cadType);
};

void PointsFromDrawing::ReadTheLastLayer(const char* family, const char* document, const char* layerKey, int32_t cadType)
{
    linktest::StartCadsim(cad, family, Drawing(document, layerKey));
    ASSERT_TRUE(cad && cad->state() == QProcess::Running);
    const QString maps = tree.file(QStringLiteral("maps"));
    QDir().mkpath(maps);
    const QString scan = maps + QStringLiteral("/scan.png");
    ASSERT_TRUE(QFile::copy(QStringLiteral(SHEETSMITH_SOURCE_DIR "/examples/scan.png"), scan));

    TZevEdu w({QLatin1String(family)});
    w.FormShow();
    w.show();
    QApplication::processEvents();
    ASSERT_EQ(w.CadTypeValue(), cadType);
    dialogs.Queue(ui::mrOk, scan);
    PlaceAtOrigin();
    w.Rasters().MenuLoadRasterFromFileClick();
    ASSERT_NE(w.SourceRaster(), nullptr);

    // Lines, from the layer drawn last: the frame before them stays out.
    w.options.ReadCPElmMode = 1;
    w.options.ReadCPUseLastEditingLayer = true;
    w.CalPage().Punktykalibracji1Popup();
    QAction* read = w.Find<QAction>(QStringLiteral("MenuReadCP"));
    ASSERT_EQ(read->text(), QString::fromUtf8("Pobierz z ostatniej edytowanej warstwy"));
    read->trigger();
    QApplication::processEvents();
    const std::vector<ControlPoint> example = ExamplePoints();
    const TVtGridModel& table = w.CalPage().CpGrid();
    int rows = 0;
    for (int r = 1; r < table.RowCount(); ++r)
        if (!table.Cells(4, r).isEmpty())
            ++rows;
    ASSERT_EQ(rows, int(example.size()));
    for (int r = 1; r <= rows; ++r) {
        EXPECT_NEAR(TextToFloat(table.Cells(4, r)), example[size_t(r - 1)].north, 1e-6) << r;
        EXPECT_NEAR(TextToFloat(table.Cells(5, r)), example[size_t(r - 1)].east, 1e-6) << r;
    }
    const std::vector<double> fromDrawing = Calibrate(w, maps + QStringLiteral("/from_drawing.tif"));

    // The example's own points, read from its file into the emptied table.
    w.CalPage().ClearCpTable();
    dialogs.Queue(ui::mrOk, QStringLiteral(SHEETSMITH_SOURCE_DIR "/examples/scan.kal"));
    w.CalPage().Wczytajpunktykalibracji1Click();
    const std::vector<double> fromExample = Calibrate(w, maps + QStringLiteral("/from_example.tif"));
    ASSERT_EQ(fromDrawing.size(), 6u);
    ASSERT_EQ(fromExample.size(), 6u);
    // Pixel size and turn to a millionth of a metre, the corner to a thousandth.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(fromDrawing[i], fromExample[i], 1e-6) << i;
    for (size_t i = 4; i < 6; ++i)
        EXPECT_NEAR(fromDrawing[i], fromExample[i], 1e-3) << i;
    EXPECT_FALSE(CadLink().connection.LinkOpen);
    w.close();
}

} // namespace

TEST_F(PointsFromDrawing, MicroStationV8)
{
    ReadTheLastLayer("USTN", "C:\\dgn\\plan.dgn", "level", cadUstn8);
}

TEST_F(PointsFromDrawing, AutoCad)
{
    ReadTheLastLayer("ACAD", "C:\\dwg\\plan.dwg", "layer", cadAcad);
}

// The README's clicks for a family: its drawing and clicks files, how the window takes the scan, and
// the journal's line that ends the clicking.
struct ReadmeClicks {
    const char* family; // cadsim's family and the window's CAD code
    const char* drawing;
    const char* clicks;
    bool pickTheScan; // "Wskaż istniejący raster...", else "Wczytaj raster z pliku..." placed by "Wskaż na rysunku"
    // The journal's lines of the first click and of the one that ends the clicking (none where AutoLISP
    // takes them).
    const char* first;
    const char* end;
};

// The example drawing and the clicks of each family as the README shows them: the scan is taken (picked in
// the drawing, or loaded and placed by its corners), the four pairs clicked fill the table, and the
// calibration on them writes the world file that the same four points typed as batch commands write,
// the same for every family.
TEST_F(PointsFromDrawing, TheReadmesClicksCalibrateTheExampleScanOnEveryFamily)
{
    const auto example = [](const char* name) {
        QString text;
        EXPECT_TRUE(os::ReadTextFile(QStringLiteral(SHEETSMITH_SOURCE_DIR "/examples/") + QLatin1String(name), text));
        return text;
    };
    const QString readme = example("../README.md");
    const ReadmeClicks families[] = {
        {"ACAD", "drawing.cadsim", "clicks.cadsim", true, "input GetEntity pick 2A0", "input GetPoint escape"},
        {"ICAD", "drawing.cadsim", "clicks.cadsim", true, nullptr, nullptr},
        {"USTN", "drawing-microstation.cadsim", "clicks-microstation.cadsim", false, "input GetInput point ", "input GetInput reset"},
    };
    std::vector<double> first;
    for (const ReadmeClicks& f : families) {
        SCOPED_TRACE(f.family);
        const QString drawing = example(f.drawing), clicks = example(f.clicks);
        for (const QString& file : {drawing, clicks}) {
            QString shown;
            for (const QString& line : os::SplitLines(file.trimmed()))
                shown += (line.isEmpty() ? QString() : QStringLiteral("    ") + line) + u'\n';
            EXPECT_TRUE(readme.contains(u'\n' + shown + u'\n')) << "the README shows the file as it is:\n" << shown.toStdString();
        }

        const QString maps = tree.file(QStringLiteral("maps"));
        QDir().mkpath(maps);
        const QString scan = maps + QStringLiteral("/scan.png");
        QFile::remove(scan);
        ASSERT_TRUE(QFile::copy(QStringLiteral(SHEETSMITH_SOURCE_DIR "/examples/scan.png"), scan));
        linktest::StartCadsim(cad, f.family,
                              tree.write(QStringLiteral("drawing.cadsim"), QString(drawing).replace(QStringLiteral("examples/scan.png"), scan).toUtf8()),
                              nullptr, {QStringLiteral("--wait-input")});
        ASSERT_TRUE(CadRuns());
        cad->write(clicks.toUtf8());
        ASSERT_TRUE(cad->waitForBytesWritten(240000));

        TZevEdu w({QLatin1String(f.family)});
        w.FormShow();
        w.show();
        QApplication::processEvents();
        if (f.pickTheScan) {
            w.Rasters().MenuLoadExistingRasterClick();
        } else {
            dialogs.Queue(ui::mrOk, scan); // the scan's file
            dialogs.Queue(ui::mrOk);       // its placement: "Wskaż na rysunku"
            w.Rasters().MenuLoadRasterFromFileClick();
        }
        const PRas source = w.SourceRaster();
        ASSERT_NE(source, nullptr) << DialogTexts();
        EXPECT_EQ(source->FilePath, scan);
        // One drawing unit a pixel.
        EXPECT_EQ(source->Width, 640);
        EXPECT_EQ(source->Height, 480);
        EXPECT_DOUBLE_EQ(source->dimy, 640);
        EXPECT_DOUBLE_EQ(source->dimx, 480);
        EXPECT_DOUBLE_EQ(source->x, 0);
        EXPECT_DOUBLE_EQ(source->y, 0);

        dialogs.Queue(ui::mrOk); // "Start" in "Wskazywanie punktów dostosowania"
        w.CalPage().MenuAddPointsByClickingAtDrawingClick();
        const TVtGridModel& table = w.CalPage().CpGrid();
        int rows = 0;
        for (int r = 1; r < table.RowCount(); ++r)
            if (!table.Cells(4, r).isEmpty())
                ++rows;
        ASSERT_EQ(rows, 4) << DialogTexts();
        const std::vector<double> clicked = Calibrate(w, maps + QStringLiteral("/clicked-%1.tif").arg(QLatin1String(f.family)));

        // The same points typed: each raster click (x easting, y northing) with the map click after it,
        // the last eight points of the file.
        std::vector<std::pair<double, double>> points;
        for (const QString& line : os::SplitLines(clicks))
            if (line.startsWith(QStringLiteral("point ")))
                points.push_back({line.section(u' ', 1, 1).toDouble(), line.section(u' ', 2, 2).toDouble()});
        ASSERT_GE(points.size(), 8u);
        points.erase(points.begin(), points.end() - 8);
        w.CalPage().ClearCpTable();
        for (size_t i = 0; i < points.size(); i += 2)
            ASSERT_EQ(ExecuteBatchCommand(w.Batch(), QStringLiteral("dodajpunktdost %1 %2 %3 %4")
                                                 .arg(points[i].second, 0, 'f', 2)
                                                 .arg(points[i].first, 0, 'f', 2)
                                                 .arg(points[i + 1].second, 0, 'f', 2)
                                                 .arg(points[i + 1].first, 0, 'f', 2)),
                      QString());
        const std::vector<double> typed = Calibrate(w, maps + QStringLiteral("/typed-%1.tif").arg(QLatin1String(f.family)));
        ASSERT_EQ(clicked.size(), 6u);
        ASSERT_EQ(typed.size(), 6u);
        if (first.empty())
            first = clicked;
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_NEAR(clicked[i], typed[i], 1e-9) << i;
            EXPECT_NEAR(clicked[i], first[i], 1e-9) << i;
        }
        // The first click and the one that ended the clicking reached the CAD.
        if (f.first) {
            EXPECT_EQ(JournalGets({{QLatin1String(f.first), QString()}, {QLatin1String(f.end), QString()}}), QString());
        }
        w.close();
        Next();
    }
}
