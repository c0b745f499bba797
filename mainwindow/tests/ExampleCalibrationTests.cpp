// The shipped example, calibrated by the program from its batch file: the calibrated raster's world file,
// read by gdalinfo, puts the scan's grid crossings on dark grid pixels and its cells on paper.
#include "calibration/tests/ToolRun.h"
#include "mainwindow/tests/WindowTestSupport.h"
#include "platform/os/SafeSave.h"
#include "platform/os/TempFolder.h"
#include "testdata/support/ChildProcess.h"
#include "testdata/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <cmath>

namespace {

const QString kRoot = QStringLiteral(SHEETSMITH_SOURCE_DIR);

// The example's sheet (examples/make_example_scan.py): a 100 m grid over northing 5 501 000 .. 5 501 400
// and easting 6 500 000 .. 6 500 500, a river and a road across it.
constexpr double North0 = 5501000, East0 = 6500000;

bool AwayFromRiverAndRoad(double n, double e)
{
    const double river = 200 + 60 * std::sin(e / 70.0);
    return std::abs(n - river) > 12 && std::abs(n - 0.5 * e - 40) > 10;
}

// The example's batch file with its paths moved into the tree.
QString BatchInTree(const testsupport::TempTree& tree, const QString& output)
{
    QFile file(kRoot + QStringLiteral("/examples/calibrate.txt"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(QFile::copy(kRoot + QStringLiteral("/examples/scan.png"), tree.file(QStringLiteral("scan.png"))));
    text.replace(QStringLiteral("examples/scan.png"), tree.file(QStringLiteral("scan.png")));
    text.replace(QStringLiteral("build/demo/scan_calibrated.tif"), output);
    return tree.write(QStringLiteral("calibrate.txt"), text.toUtf8());
}

// Pixel values at map points (northing, easting) through the raster's georeference.
std::vector<double> ValuesAt(const QString& raster, const std::vector<std::pair<double, double>>& points)
{
    QByteArray input;
    for (auto [n, e] : points)
        input += QByteArray::number(e, 'f', 3) + ' ' + QByteArray::number(n, 'f', 3) + '\n';
    return Numbers(RunTool(QStringLiteral("gdallocationinfo"), {"-geoloc", "-valonly", "-b", "1", raster}, input));
}

TEST(ExampleCalibration, TheCalibratedScanLiesWhereItsWorldFileSays)
{
    SKIP_WITHOUT_TOOL("gdalinfo");
    SKIP_WITHOUT_TOOL("gdallocationinfo");
    testsupport::TempTree tree;
    QDir().mkpath(tree.file(QStringLiteral("out")));
    const QString output = tree.file(QStringLiteral("out/scan_calibrated.tif"));
    const QString batch = BatchInTree(tree, output);

    QProcess program;
    PrepareProgram(program, tree);
    program.start(QStringLiteral(SHEETSMITH_EXE), {batch});
    ASSERT_TRUE(program.waitForFinished(120000));
    ASSERT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    ASSERT_TRUE(QFile::exists(tree.file(QStringLiteral("out/scan_calibrated.tfw"))));

    const QJsonObject info =
        QJsonDocument::fromJson(RunTool(QStringLiteral("gdalinfo"), {QStringLiteral("-json"), output})).object();
    const QJsonArray gt = info.value(QStringLiteral("geoTransform")).toArray();
    ASSERT_EQ(gt.size(), 6);
    EXPECT_EQ(gt[2].toDouble(), 0);
    EXPECT_EQ(gt[4].toDouble(), 0);
    // The scan has 1.1 and 1.08 pixels a metre; the new raster's pixels are near the mean.
    EXPECT_NEAR(gt[1].toDouble(), 0.917, 0.01);
    EXPECT_NEAR(gt[5].toDouble(), -0.917, 0.01);
    // The sheet with its margin: upper left near the scan's corner (column 0, row 0).
    EXPECT_NEAR(gt[0].toDouble(), East0 - 30, 3);
    EXPECT_NEAR(gt[3].toDouble(), North0 + 415, 3);

    std::vector<std::pair<double, double>> crossings, cells;
    // Crossings on the sheet's edge are taken 1.5 m inside, on its 3 m frame.
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 5; ++j)
            crossings.emplace_back(North0 + std::clamp(100.0 * i, 1.5, 398.5), East0 + std::clamp(100.0 * j, 1.5, 498.5));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 5; ++j)
            for (double dn : {30.0, 70.0})
                if (AwayFromRiverAndRoad(100 * i + dn, 100 * j + 50))
                    cells.emplace_back(North0 + 100 * i + dn, East0 + 100 * j + 50);

    const std::vector<double> dark = ValuesAt(output, crossings);
    ASSERT_EQ(dark.size(), crossings.size());
    for (size_t k = 0; k < dark.size(); ++k)
        EXPECT_LE(dark[k], 20) << "grid crossing N " << crossings[k].first << " E " << crossings[k].second;
    const std::vector<double> paper = ValuesAt(output, cells);
    ASSERT_EQ(paper.size(), cells.size());
    ASSERT_GE(paper.size(), 20u);
    for (size_t k = 0; k < paper.size(); ++k)
        EXPECT_EQ(paper[k], 250) << "cell point N " << cells[k].first << " E " << cells[k].second;
}

// A batch file that is missing, a folder or a FIFO: the program says that it cannot read it and fails.
TEST(ProgramStart, AnUnreadableBatchFileIsReportedAndFails)
{
    testsupport::TempTree tree;
    QDir().mkpath(tree.file(QStringLiteral("folder.txt")));
    const QString fifo = tree.file(QStringLiteral("fifo.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& batch : {tree.file(QStringLiteral("typo.txt")), tree.file(QStringLiteral("folder.txt")), fifo}) {
        SCOPED_TRACE(batch.toStdString());
        QProcess program;
        PrepareProgram(program, tree);
        program.start(QStringLiteral(SHEETSMITH_EXE), {batch});
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitCode(), 1);
        const QString err = QString::fromUtf8(program.readAllStandardError());
        EXPECT_TRUE(err.contains(batch) && err.contains(QStringLiteral("Nie mogę odczytać pliku poleceń"))) << err.toStdString();
    }
}

// What killed saves left in the temporary and settings folders goes at the next start, and a raster
// and world file pair whose renames were cut short is finished.
TEST(ProgramStart, TidiesWhatKilledSavesLeft)
{
    testsupport::TempTree tree;
    const QString settings = tree.file(QStringLiteral("data/Tarnwell"));
    QDir().mkpath(settings);
    const QString raster = tree.write(QStringLiteral("maps/out.tif"), "old raster");
    const int child = testsupport::RunInChild([&] {
        os::WriteFileChecked(os::CreateSiblingTempFile(settings + QStringLiteral("/Sheetsmith.ini")), "half");
        os::WriteFileChecked(os::CreateSiblingTempFile(os::PrivateTempDir() + QStringLiteral("report.txt")), "half");
        const QString rasterTemp = os::CreateSiblingTempFile(raster, QStringLiteral(".tif"));
        os::WriteFileChecked(rasterTemp, "new raster");
        os::SetReplaceStepHook([](int) { ::kill(::getpid(), SIGKILL); });
        os::ReplaceFilesTogether({{rasterTemp, raster}});
        return 0;
    });
    ASSERT_EQ(child, -1);
    const QString batch = tree.write(QStringLiteral("batch.txt"), "kasujpunktydost\nzamknij\n");
    QProcess program;
    PrepareProgram(program, tree);
    program.start(QStringLiteral(SHEETSMITH_EXE), {batch});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    for (const QString& folder : {settings, os::PrivateTempDir(), tree.file(QStringLiteral("maps"))})
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            EXPECT_FALSE(os::IsSiblingTempName(name)) << (folder + name).toStdString();
    EXPECT_EQ(tree.read(QStringLiteral("maps/out.tif")), QByteArray("new raster"));
}

// "kalibruj" over DDE to a program that ran a batch file, with no output path set: nobody can choose a
// file name, so the line fails at once instead of asking again and again.
TEST(ProgramStart, ACalibrationOverDdeWithoutAnOutputPathFails)
{
    testsupport::TempTree tree;
    QString text;
    QFile example(kRoot + QStringLiteral("/examples/calibrate.txt"));
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    ASSERT_TRUE(QFile::copy(kRoot + QStringLiteral("/examples/scan.png"), tree.file(QStringLiteral("scan.png"))));
    for (const QString& line : QString::fromUtf8(example.readAll()).split(u'\n'))
        if (line.startsWith(u"dodajpunktdost") || line.startsWith(u"ustawtransformacje"))
            text += line + u'\n';
    text = QStringLiteral("wczytajraster %1\n").arg(tree.file(QStringLiteral("scan.png"))) + text;
    const QString batch = tree.write(QStringLiteral("points.txt"), text.toUtf8());

    QProcess program;
    PrepareProgram(program, tree);
    program.start(QStringLiteral(SHEETSMITH_EXE), {batch});
    ASSERT_TRUE(program.waitForStarted());
    bool sent = false;
    for (int i = 0; i < 100 && !sent; ++i) {
        QProcess client;
        client.setProcessEnvironment(program.processEnvironment());
        client.start(QStringLiteral(SHEETSMITH_DDE_EXE), {QStringLiteral("Sheetsmith"), QStringLiteral("kalibruj"), QStringLiteral("zamknij")});
        client.waitForFinished(60000);
        sent = client.exitCode() == 0;
        if (!sent)
            QThread::msleep(100);
    }
    EXPECT_TRUE(sent);
    const bool finished = program.waitForFinished(60000);
    if (!finished)
        program.kill();
    ASSERT_TRUE(finished) << "the program asked for a file name for ever";
    EXPECT_EQ(program.exitCode(), 1);
    const QString err = QString::fromUtf8(program.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("kalibruj\nNie mogę nadpisać rastra, spróbuj podać inną nazwę pliku.")))
        << err.toStdString();
    EXPECT_EQ(err.count(QStringLiteral("Nie mogę nadpisać rastra")), 1) << "told once";
}

} // namespace
