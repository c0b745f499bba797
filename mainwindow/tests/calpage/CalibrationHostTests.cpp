// The main window as the calibration's host: a confirmed calibration with a CAD lists, shows and attaches
// the new raster; replacing the source closes it first.
#include "mainwindow/tests/QtPrinting.h"
#include "testdata/fakecad/FakeCad.h"
#include "calibration/run/CalSetup.h"
#include "mainwindow/ZevEdu.h"
#include "mainwindow/tests/WindowTestSupport.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Installs the fake CAD before a test builds its window, so start-up finds a CAD and needs no
// batch file. Dialogs are answered from a queue, in the order the answers were added.
class WindowCalibration : public WindowTest {
protected:
    ui::ScriptedPolicy dialogs;
    ui::ScopedDialogPolicy policy{dialogs};
    FakeCad& fake = FakeCad::Install(cadAcad);
    QString scan = tree.file(QStringLiteral("scan.png"));

    void SetUp() override
    {
        // Tests work on a copy because a calibration may overwrite its source.
        ASSERT_TRUE(QFile::copy(QStringLiteral(SHEETSMITH_SOURCE_DIR "/examples/scan.png"), scan));
    }
    void TearDown() override
    {
        // The settings window is shared and outlives the main window of a test; freeing it keeps a
        // ticked overwrite box from reaching the next one.
        FreeCalSetupWindow();
        WindowTest::TearDown();
    }
    // The example's source raster and its control points (raster point in drawing units of one a pixel).
    void LoadExample(TZevEdu& w)
    {
        ASSERT_TRUE(w.Batch().LoadSourceRaster(scan, 0, 0, 0, 0, true));
        QFile batch(QStringLiteral(SHEETSMITH_SOURCE_DIR "/examples/calibrate.txt"));
        ASSERT_TRUE(batch.open(QIODevice::ReadOnly));
        for (const QByteArray& line : batch.readAll().split('\n')) {
            // simplified() also strips the carriage return and repeated spaces, so a point line
            // gives exactly five parts: the command and four coordinates. Other lines are skipped.
            const QList<QByteArray> t = line.simplified().split(' ');
            if (t.size() == 5 && t[0] == "dodajpunktdost") {
                ASSERT_TRUE(w.CalPage().PutCpRow(t[1].toDouble(), t[2].toDouble(), t[3].toDouble(), t[4].toDouble()));
            }
        }
        w.Batch().SelectCalMethod(cmGeneralAffine);
        w.CalPage().SetHausbrandt(false);
    }
    // The settings window confirmed, the progress window left to end by itself, then the save dialog.
    void Confirm(const QString& saveAs = {})
    {
        dialogs.Queue(ui::mrOk);
        dialogs.Queue(ui::ScriptedPolicy::Answer{ui::mrNone, {}, {}});
        // Without a path no third answer is queued, which suits a calibration that replaces its
        // source and asks for no file name.
        if (!saveAs.isEmpty())
            dialogs.Queue(ui::mrOk, saveAs);
    }
};

TEST_F(WindowCalibration, TheNewRasterIsListedShownAndAttached)
{
    TZevEdu w({});
    w.FormShow();
    ASSERT_FALSE(w.QuitOnActivate());
    LoadExample(w);
    const QString out = tree.file(QStringLiteral("scan_calibrated.tif"));
    Confirm(out);

    ASSERT_EQ(w.Batch().Calibrate(cmodeCalibrate), QString());

    PRas dst = w.DestinationRaster();
    ASSERT_NE(dst, nullptr);
    EXPECT_EQ(dst->FilePath, out);
    EXPECT_TRUE(QFile::exists(out));
    EXPECT_TRUE(w.RasLst().contains(dst));
    EXPECT_TRUE(RasterListCaptions(w).contains(QStringLiteral("scan_calibrated.tif")));
    EXPECT_EQ(w.Find<QLabel>(QStringLiteral("LabelDst"))->text(), out);
    // Searched by path, so other rasters in the fake drawing do not matter.
    const bool attached = std::any_of(fake.Rasters.begin(), fake.Rasters.end(),
                                      [&](const FakeCad::Raster& r) { return r.FilePath == out; });
    EXPECT_TRUE(attached);
    // The source stays open here, unlike when it is replaced.
    ASSERT_NE(w.SourceRaster(), nullptr);
    EXPECT_EQ(w.SourceRaster()->FilePath, scan);
}

TEST_F(WindowCalibration, ReplacingTheSourceClosesItAndShowsNone)
{
    TZevEdu w({});
    w.FormShow();
    LoadExample(w);
    {
        // Ticks the box without running its handlers. The block ends with the scope, so signals
        // work again before the calibration starts.
        const QSignalBlocker block(CalSetupWindow().CheckBoxOverwriteSrcRaster);
        CalSetupWindow().CheckBoxOverwriteSrcRaster->setChecked(true);
    }
    Confirm();

    ASSERT_EQ(w.Batch().Calibrate(cmodeCalibrate), QString());

    EXPECT_EQ(w.SourceRaster(), nullptr);
    EXPECT_EQ(w.Find<QLabel>(QStringLiteral("LabelSrc"))->text(), QStringLiteral("(brak)"));
    // Nothing is left to calibrate: the calibrate buttons go with the source.
    for (const char* button : {"ButtonWarpData", "BitBtnDaneKal", "ButtonWarp", "BitBtnKalibr"})
        EXPECT_FALSE(w.Find<QWidget>(QLatin1String(button))->isEnabled()) << button;
    PRas dst = w.DestinationRaster();
    ASSERT_NE(dst, nullptr);
    // The result took over the source's path, so the list below holds scan.png once and not twice.
    EXPECT_EQ(dst->FilePath, scan);
    EXPECT_EQ(RasterListCaptions(w), QStringList{QStringLiteral("scan.png")});
    QFile replaced(scan);
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    // A PNG file starts with byte 0x89 and the letters PNG. The hex escape ends at P, which is not
    // a hex digit.
    EXPECT_TRUE(replaced.read(8).startsWith("\x89PNG")) << "saved in the format of its name";
}

TEST_F(WindowCalibration, ACalibrationRequestWithoutPointsShowsOneBoxAndFails)
{
    TZevEdu w({});
    w.show(); // requests run while the window is visible
    w.FormShow();
    ASSERT_TRUE(w.Batch().LoadSourceRaster(scan, 0, 0, 0, 0, true));
    // Both counts are taken after the raster is loaded, so only the effect of the kalibruj line is
    // measured.
    const int failedBefore = w.Batch().FailedCommands();
    const qsizetype shownBefore = dialogs.ShownDialogs().size();
    w.Batch().commandExecuteMacro(QStringLiteral("kalibruj"));
    EXPECT_EQ(w.Batch().FailedCommands(), failedBefore + 1);
    ASSERT_EQ(dialogs.ShownDialogs().size(), shownBefore + 1) << "the refusal is shown once, as the line's failure";
    // The text has the form of a failed batch line: the command, a carriage return, then the
    // reason.
    EXPECT_EQ(dialogs.ShownDialogs().last().text, QString::fromUtf8("kalibruj\rBrak punktów dostosowania!"));
}

} // namespace
