// Scanning on the window's stand-in: on the scripted image source (the first scan chooses the
// scanner, cancel, the preview's resolution, msg65, a failed save, no scanner) and on SANE's test
// backend; what is saved goes to the placement.
#include "core/ImageStages.h"
#include "core/MyUtls.h"
#include "mainwindow/edit/ScanDialog.h"
#include "mainwindow/edit/tests/EditorTest.h"
#include "mainwindow/preview/ImageView.h"
#include "platform/automation/WiaScanning.h"
#include "platform/os/TempFolder.h"
#include "testdata/fakescanner/FakeImageSource.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <QToolBar>

namespace {

// Windows answer themselves from a queue in the order they open, so a test queues every answer
// first, then calls MenuScanClick, which runs the whole scan before it returns. An answer too few
// or too many shifts the later ones onto the wrong window; the checks that Unanswered() is 0 catch
// leftovers.
class ScanTest : public EditorTest {
protected:
    // The chosen device is kept outside the fixture, so without this reset one test's choice would
    // reach the next.
    void SetUp() override { automation::ResetWiaChosenDevice(); }

    // The scanner's window: OK, with `act` run inside it first.
    void QueueScanDlg(int result = ui::mrOk, std::function<void(TScanDlg&)> act = {})
    {
        ui::ScriptedPolicy::Answer a;
        a.result = result;
        // `act` is captured by value because the lambda runs only when the window opens, after
        // QueueScanDlg has returned.
        a.act = [act](QDialog* form) {
            auto* d = qobject_cast<TScanDlg*>(form);
            // Inside a lambda a failed ASSERT leaves only the lambda: the test is marked failed
            // but the click carries on.
            ASSERT_NE(d, nullptr);
            // An empty std::function throws when called, and the default `act` is empty.
            if (act)
                act(*d);
        };
        dialogs.Queue(a);
    }
    // The worker's window takes an answer from the queue too; left out, the preview's answer would
    // go to it.
    void QueueWorker() { dialogs.Queue(ui::ScriptedPolicy::Answer{}); }
    // The preview: the texts of its resolution panels go to `panels`.
    void QueuePreview(int result, QStringList* panels = nullptr)
    {
        ui::ScriptedPolicy::Answer a;
        a.result = result;
        // `panels` is captured as a pointer and written while the preview is open, so the caller's
        // list must outlive the click.
        a.act = [panels](QDialog* form) {
            auto* view = qobject_cast<TImageViewFrm*>(form);
            ASSERT_NE(view, nullptr);
            EXPECT_TRUE(view->ToolBarAfterScan->isVisibleTo(view));
            if (panels)
                *panels = {view->StatusPanel(3)->text(), view->StatusPanel(4)->text()};
        };
        dialogs.Queue(a);
    }
    // Settings, the scan, the preview accepted, the save dialog.
    void QueueAcquisition(const QString& saveAs, QStringList* panels = nullptr)
    {
        // Covers the settings window only; the device window before it has to be queued by the
        // caller.
        QueueScanDlg();
        QueueWorker();
        QueuePreview(ui::mrOk, panels);
        dialogs.Queue(ui::mrOk, saveAs);
    }
};

TEST_F(ScanTest, FirstScanChoosesTheScannerThenScansSavesAndPlaces)
{
    FakeImageSource source;
    source.devices = {QStringLiteral("fake:one"), QStringLiteral("fake:two")};
    TRasterEditor& z = Start();
    const QString target = tree.file(QStringLiteral("scan.tif"));
    // Rows count from 0, so row 1 is "fake:two", the device the request must name below.
    QueueScanDlg(ui::mrOk, [](TScanDlg& d) { d.ListDevices->setCurrentRow(1); }); // the choice first
    QueueScanDlg(); // the acquisition's choice, the chosen one offered
    QueueScanDlg(ui::mrOk, [](TScanDlg& d) {
        d.CoBoMode->setCurrentText(QStringLiteral("Gray"));
        d.SpinEditDpi->setValue(150);
    });
    QueueWorker();
    QStringList panels;
    QueuePreview(ui::mrOk, &panels);
    dialogs.Queue(ui::mrOk, target);
    z.MenuScanClick();

    EXPECT_EQ(Forms(), (QStringList{"ScanDlg", "ScanDlg", "ScanDlg", "VtThreadFrm", "ImageViewFrm", "QFileDialog"}));
    // ASSERT rather than EXPECT, since the next lines index the first request.
    ASSERT_EQ(source.requests.size(), 1);
    EXPECT_EQ(source.requests[0].device, u"fake:two");
    EXPECT_EQ(source.requests[0].mode, u"Gray");
    EXPECT_EQ(source.requests[0].dpi, 150);
    EXPECT_FALSE(QFileInfo::exists(source.requests[0].outputFile)) << "the private scan file is gone";
    // The request asked for 150 dpi and the preview shows 300, so the figure comes from the
    // delivered page and not from the settings.
    EXPECT_EQ(panels, (QStringList{"Xdpi: 300", "Ydpi: 300"}));
    ASSERT_TRUE(QFileInfo(target).isFile());
    // The scan goes to its placement with its file options, saved where it was asked to be.
    ASSERT_EQ(placement.scans.size(), 1u);
    const FakeScanPlacement::Scan& placed = placement.scans[0];
    EXPECT_EQ(placed.path, target);
    ASSERT_NE(placed.bitmap, nullptr);
    EXPECT_EQ(placed.bitmap->Width(), 60);
    EXPECT_EQ(placed.bitmap->Height(), 40);
    EXPECT_DOUBLE_EQ(placed.info.Xdpi, 300);
    EXPECT_EQ(host.broughtFront, 1);
    EXPECT_EQ(dialogs.Unanswered(), 0);

    // Later scans go straight to the acquisition.
    const int shown = int(dialogs.ShownDialogs().size());
    // With the scanner already chosen, the first window is the acquisition's own device choice;
    // cancelling it ends the click, hence exactly one more window than before.
    QueueScanDlg(ui::mrCancel);
    z.MenuScanClick();
    EXPECT_EQ(dialogs.ShownDialogs().size(), shown + 1);
}

TEST_F(ScanTest, CancelAnywhereBeforeTheSaveIsSilent)
{
    FakeImageSource source;
    // One page for each scan that really starts: the first two clicks are cancelled before
    // scanning, the third gets the good page and the fourth the cancelled one.
    source.pages = {FakeImageSource::Page{}, FakeImageSource::Page{os::ScanResult::Outcome::Cancelled}};
    TRasterEditor& z = Start();
    // Skips the separate first choice of a scanner, so each click opens with the acquisition's
    // device window.
    z.ScannerChosen = true;
    // Names of the private files before any scan; the same list afterwards proves that neither the
    // rejected preview nor the broken-off scan left one.
    const QStringList files = QDir(os::PrivateTempDir()).entryList(QDir::Files);
    QueueScanDlg(ui::mrCancel); // the device
    z.MenuScanClick();
    QueueScanDlg();
    QueueScanDlg(ui::mrCancel); // the settings
    z.MenuScanClick();
    QueueScanDlg();
    QueueScanDlg();
    QueueWorker();
    QueuePreview(ui::mrCancel); // the preview
    z.MenuScanClick();
    QueueScanDlg();
    QueueScanDlg();
    QueueWorker(); // the scan broken off
    z.MenuScanClick();
    // The joined texts are empty only if no window shown carried a message.
    EXPECT_TRUE(Texts().join(QString()).isEmpty()) << Texts().join(u'|').toStdString();
    EXPECT_TRUE(placement.scans.empty());
    EXPECT_EQ(QDir(os::PrivateTempDir()).entryList(QDir::Files), files);
    EXPECT_EQ(dialogs.Unanswered(), 0);
}

TEST_F(ScanTest, Msg65NoOffersTheSaveAgainYesGivesTheScanUp)
{
    FakeImageSource source;
    source.devices = {QStringLiteral("fake:one")};
    TRasterEditor& z = Start();
    z.ScannerChosen = true;
    QueueScanDlg();
    QueueScanDlg();
    QueueWorker();
    QueuePreview(ui::mrOk);
    // Two rounds: save cancelled, then No to the question brings the save dialog back; cancelled
    // again, then Yes ends the scan unsaved.
    dialogs.Queue(ui::mrCancel);
    dialogs.Queue(ui::mrNo);
    dialogs.Queue(ui::mrCancel);
    dialogs.Queue(ui::mrYes);
    z.MenuScanClick();
    const QString msg65 = QStringLiteral("Raster musi być zapisany zanim zostanie wstawiony do rysunku. Czy na pewno chcesz "
                                         "pominąć zapisanie rastra?");
    EXPECT_EQ(Texts().count(msg65), 2);
    int saveDialogs = 0;
    // The list holds message boxes and forms as well, so only the save dialogs are counted; each
    // match adds 1.
    for (const auto& s : dialogs.ShownDialogs())
        saveDialogs += s.kind == ui::DialogKind::SaveFile;
    EXPECT_EQ(saveDialogs, 2);
    EXPECT_TRUE(placement.scans.empty());
    EXPECT_TRUE(QDir(tree.path()).entryList({QStringLiteral("*.tif"), QStringLiteral("*.bmp")}, QDir::Files).isEmpty());
    EXPECT_EQ(dialogs.Unanswered(), 0);
}

TEST_F(ScanTest, FailedSaveIsReportedAndTheDialogOfferedAgain)
{
    FakeImageSource source;
    source.devices = {QStringLiteral("fake:one")};
    TRasterEditor& z = Start();
    z.ScannerChosen = true;
    QueueScanDlg();
    // The folder "missing" is never created, so writing there fails and the message queued next is
    // needed.
    QueueAcquisition(tree.file(QStringLiteral("missing/scan.tif")));
    dialogs.Queue(ui::mrOk); // the message
    const QString target = tree.file(QStringLiteral("scan.bmp"));
    dialogs.Queue(ui::mrOk, target);
    placement.placed = 0;
    z.MenuScanClick();
    EXPECT_TRUE(Texts().contains(QStringLiteral("Nie mogę nadpisać rastra, spróbuj podać inną nazwę pliku.")));
    ASSERT_TRUE(QFileInfo(target).isFile());
    double xdpi = 0, ydpi = 0;
    EXPECT_TRUE(ReadBmpResolution(target, xdpi, ydpi));
    // BMP keeps resolution as whole pixels per metre: 300 dpi becomes 11811, which reads back as
    // about 299.9994, hence the tolerance.
    EXPECT_NEAR(xdpi, 300, 0.1);
    ASSERT_EQ(placement.scans.size(), 1u);
    EXPECT_EQ(placement.scans[0].path, target);
    EXPECT_EQ(dialogs.Unanswered(), 0);
}

// The scanned page's file is found damaged when it is read back: one error box says so, nothing is
// placed and no file of the scan stays behind.
TEST_F(ScanTest, AnUnreadableScannedPageIsReportedAndLeavesNoFile)
{
    struct DamagedBmp : ImageStages {
        int ReadBmp(Bitmap&, const QString& file, TIMG_FILE_INFO&) override
        {
            RefuseImageFile(file, QStringLiteral("cut short"));
            return 12;
        }
    } damaged;
    FakeImageSource source;
    source.devices = {QStringLiteral("fake:one")};
    TRasterEditor& z = Start();
    z.ScannerChosen = true;
    const QStringList files = QDir(os::PrivateTempDir()).entryList(QDir::Files);
    QueueScanDlg();
    QueueScanDlg();
    QueueWorker();
    dialogs.Queue(ui::mrOk); // the message
    // The damaged stage is in force only during the click. It is a local object, so the previous
    // one is put back before the first ASSERT, which could leave the test early.
    ImageStages* previous = SetImageStages(&damaged);
    z.MenuScanClick();
    SetImageStages(previous);
    // Device, settings, worker and the error box make four; the preview never opens.
    ASSERT_EQ(dialogs.ShownDialogs().size(), 4u) << Texts().join(u'|').toStdString();
    EXPECT_EQ(dialogs.ShownDialogs().back().type, ui::MsgDlgType::Error);
    EXPECT_EQ(dialogs.ShownDialogs().back().text, QStringLiteral("Nie można odczytać zeskanowanej strony."));
    EXPECT_TRUE(placement.scans.empty());
    EXPECT_EQ(QDir(os::PrivateTempDir()).entryList(QDir::Files), files);
    EXPECT_EQ(dialogs.Unanswered(), 0);
}

TEST_F(ScanTest, NoScannerIsOneErrorBoxNamingTheCause)
{
    struct Case {
        const char* name;
        QStringList devices;
        QString listError;
        QString shown;
    };
    // An empty list without an error gets the general text, while an error from the listing is
    // shown as it stands.
    const Case cases[] = {
        {"none found", {}, {}, os::NoScannerFoundText()},
        {"no scanimage", {}, os::ScanToolMissingText(), os::ScanToolMissingText()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeImageSource source;
        source.devices = c.devices;
        source.listError = c.listError;
        TRasterEditor& z = Start();
        // The list of shown windows grows across both cases, so each looks only at what its own
        // click added.
        const int shown = int(dialogs.ShownDialogs().size());
        z.MenuScanClick();
        const auto after = dialogs.ShownDialogs().mid(shown);
        ASSERT_EQ(after.size(), 1);
        EXPECT_EQ(after[0].type, ui::MsgDlgType::Error);
        EXPECT_EQ(after[0].text, c.shown);
        // Still unset after the failure, so a later click would begin with the choice again.
        EXPECT_FALSE(z.ScannerChosen);
        EXPECT_TRUE(source.requests.isEmpty());
        // Ends the editor while this pass's image source still exists, before the next pass starts
        // its own.
        editor.reset();
    }
    EXPECT_TRUE(os::ScanToolMissingText().contains(QStringLiteral("sane-utils")));
}

TEST_F(ScanTest, SaneTestBackendDeliversARealScan)
{
    SKIP_WITHOUT_TOOL("scanimage");
    // A configuration naming only "test" keeps SANE from loading drivers for real devices. It must
    // be in place before the devices are listed.
    tree.write(QStringLiteral("sane/dll.conf"), "test\n");
    testsupport::EnvGuard config{"SANE_CONFIG_DIR", tree.file(QStringLiteral("sane")).toStdString()};
    QStringList devices;
    QString error;
    if (!os::CurrentImageSource().ListDevices(devices, error) || !devices.contains(QStringLiteral("test:0")))
        GTEST_SKIP() << "SANE's test backend is not installed";
    TRasterEditor& z = Start();
    z.ScannerChosen = true;
    const QString target = tree.file(QStringLiteral("sane.tif"));
    QueueScanDlg(ui::mrOk, [](TScanDlg& d) { d.ListDevices->setCurrentRow(0); });
    QueueScanDlg(ui::mrOk, [](TScanDlg& d) {
        EXPECT_GE(d.CoBoMode->findText(QStringLiteral("Gray")), 0) << "the device's own modes";
        d.CoBoMode->setCurrentText(QStringLiteral("Gray"));
        // Differs from the 300 of the scripted pages, so the panels below show that the real
        // scan's resolution came through.
        d.SpinEditDpi->setValue(25);
    });
    QueueWorker();
    QStringList panels;
    QueuePreview(ui::mrOk, &panels);
    dialogs.Queue(ui::mrOk, target);
    z.MenuScanClick();
    EXPECT_EQ(panels, (QStringList{"Xdpi: 25", "Ydpi: 25"}));
    ASSERT_TRUE(QFileInfo(target).isFile()) << Texts().join(u'|').toStdString();
    ASSERT_EQ(placement.scans.size(), 1u);
    // Only a lower bound, as the page size is left to the backend; the 8 bits follow from the Gray
    // mode.
    EXPECT_GT(placement.scans[0].bitmap->Width(), 10);
    EXPECT_EQ(placement.scans[0].bitmap->Bits(), 8);
    EXPECT_EQ(dialogs.Unanswered(), 0);
}

} // namespace
