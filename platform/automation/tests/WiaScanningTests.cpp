// The scanning classes by ProgID over a scripted image source: the acquired image in the format asked
// for with its resolution, cancel with and without CancelError, no device, a failed scan, the device
// manager's list.
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/WiaScanning.h"
#include "platform/os/TempFolder.h"
#include "platform/os/WiaImage.h"
#include "testdata/support/TestSupport.h"

#include <FreeImage.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Pages of 30 x 20 pixels, 24 bits, 300 dpi; or the outcome it is told.
class ScriptedSource : public os::ImageSource {
public:
    QStringList devices{QStringLiteral("fake:0")};
    os::ScanResult::Outcome outcome = os::ScanResult::Outcome::Done;
    int scans = 0;

    // Installs itself as the process's image source for as long as it lives, and the destructor
    // puts the earlier one back. Sources must therefore be destroyed in reverse order of creation,
    // which local variables ensure.
    ScriptedSource() : previous_(os::SetImageSource(this)) {}
    ~ScriptedSource() override { os::SetImageSource(previous_); }

    bool ListDevices(QStringList& found, QString&) override
    {
        found = devices;
        return true;
    }
    QStringList Modes(const QString&) override { return {QStringLiteral("Color")}; }
    // Only the outcome Done writes a page, to the path the caller chose. The error text is filled
    // in every time, so the outcome alone must decide whether the scan failed.
    os::ScanResult Scan(const os::ScanRequest& request, const std::function<bool()>&) override
    {
        ++scans;
        os::ScanResult r;
        r.outcome = outcome;
        r.error = QStringLiteral("jammed");
        if (outcome == os::ScanResult::Outcome::Done) {
            FIBITMAP* dib = FreeImage_Allocate(30, 20, 24);
            // FreeImage keeps resolution in dots per metre: 11811 * 0.0254 = 299.9994, or 300 dpi
            // after rounding.
            FreeImage_SetDotsPerMeterX(dib, 11811);
            FreeImage_SetDotsPerMeterY(dib, 11811);
            FreeImage_Save(FIF_TIFF, dib, QFile::encodeName(request.outputFile).constData(), TIFF_NONE);
            FreeImage_Unload(dib);
        }
        return r;
    }

private:
    os::ImageSource* previous_;
};

// Runs the dialog as a script would, by name and with all arguments in order; the last one is
// CancelError. RegisterWiaScanning must have been called before, or the ProgID is unknown.
Variant Acquire(bool cancelError)
{
    const automation::ObjectPtr dialog = automation::CreateObject(QStringLiteral("wia.commondialog"));
    return automation::Invoke(dialog, QStringLiteral("ShowAcquireImage"), automation::InvokeKind::Call,
                              {Variant(int32_t(0)), Variant(int32_t(0)), Variant(int32_t(131072)),
                               Variant(QString::fromLatin1(os::WiaFormatBmp)), Variant(true), Variant(false),
                               Variant(cancelError)});
}

// Gives the code of a raised automation Error, or S_OK if nothing was raised. Exceptions of other
// types pass through and fail the test.
automation::HResult FailureOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const automation::Error& e) {
        return e.hr();
    }
    return automation::S_OK;
}

TEST(WiaScanning, AcquiredImageIsABmpWithItsResolution)
{
    testsupport::TempTree tree;
    ScriptedSource source;
    automation::RegisterWiaScanning();
    const Variant image = Acquire(false);
    ASSERT_TRUE(image.isObject());
    // The tolerance covers the whole-number dots per metre, which give 299.9994 and not exactly
    // 300.
    EXPECT_NEAR(automation::Get(image, QStringLiteral("HorizontalResolution")).toDouble(), 300, 0.01);
    EXPECT_EQ(automation::Get(image, QStringLiteral("PixelDepth")).toInt32(), 24);
    const QString bmp = tree.file(QStringLiteral("scan.bmp"));
    automation::Call(image, QStringLiteral("SaveFile"), {Variant(bmp)});
    // The type is read from the file's content, not its extension. The source wrote a TIFF, so
    // this shows that the page was really converted.
    EXPECT_EQ(FreeImage_GetFileType(QFile::encodeName(bmp).constData(), 0), FIF_BMP);
    EXPECT_NE(FailureOf([&] { automation::Call(image, QStringLiteral("SaveFile"), {Variant(bmp)}); }), automation::S_OK)
        << "an existing file is not written over";
    // The image object is still held here, so the temporary page goes as soon as it has been read
    // and does not wait for the image to be released.
    EXPECT_EQ(QDir(os::PrivateTempDir()).entryList({QStringLiteral("scan-*")}, QDir::Files), QStringList())
        << "the scanned page is gone";

    const Variant infos = automation::Get(Variant(automation::CreateObject(QStringLiteral("WIA.DeviceManager"))),
                                          QStringLiteral("DeviceInfos"));
    EXPECT_EQ(automation::Get(infos, QStringLiteral("Count")).toInt32(), 1);
}

TEST(WiaScanning, CancelNoDeviceAndFailure)
{
    testsupport::TempTree tree;
    ScriptedSource source;
    int choices = 0;
    automation::WiaScanUi ui;
    // The first choice answers -1, a cancel, and later ones answer 0, the first device. Setting
    // choices back to 0 makes the next choice a cancel again.
    ui.chooseDevice = [&choices](const QStringList&, int) { return ++choices == 1 ? -1 : 0; };
    automation::RegisterWiaScanning(ui);
    EXPECT_TRUE(Acquire(false).isEmpty()) << "cancelled, without CancelError";
    // This is choice number 2, so a device is picked and CancelError has nothing to report.
    EXPECT_EQ(FailureOf([] { Acquire(true); }), automation::S_OK) << "the second choice is made";
    choices = 0;
    // The count starts over, so this choice is a cancel again, and with CancelError set it is
    // raised instead of answered with an empty Variant.
    EXPECT_EQ(FailureOf([] { Acquire(true); }), automation::WIA_ERROR_USER_CANCELED);

    source.outcome = os::ScanResult::Outcome::Failed;
    EXPECT_EQ(FailureOf([] { Acquire(false); }), automation::E_FAIL);
    source.devices.clear();
    // The count is kept to show that with no device the call fails before any scan is started.
    const int scans = source.scans;
    EXPECT_EQ(FailureOf([] { Acquire(false); }), automation::WIA_S_NO_DEVICE_AVAILABLE);
    EXPECT_EQ(source.scans, scans);
    // Registering again without a user interface replaces the callback, which refers to the local
    // choices and must not be called after this test returns.
    automation::RegisterWiaScanning();
}

// The scanned page's private file is gone after every outcome: a page taken, a failed scan, a cancel, and
// a scan run that raises after the page was written.
TEST(WiaScanning, NoPageFileIsLeftOnAnyOutcome)
{
    testsupport::TempTree tree;
    ScriptedSource source;
    // Looks for leftovers by name in the private temporary folder, where scanned pages are files
    // beginning with "scan-".
    const auto pages = [] { return QDir(os::PrivateTempDir()).entryList({QStringLiteral("scan-*")}, QDir::Files); };
    struct Row {
        const char* name;
        os::ScanResult::Outcome outcome;
        bool raises;
    };
    for (const Row& row : {Row{"a page taken", os::ScanResult::Outcome::Done, false},
                           Row{"a failed scan", os::ScanResult::Outcome::Failed, false},
                           Row{"a cancel", os::ScanResult::Outcome::Cancelled, false},
                           Row{"a run that raises", os::ScanResult::Outcome::Done, true}}) {
        SCOPED_TRACE(row.name);
        source.outcome = row.outcome;
        automation::WiaScanUi ui;
        ui.runScan = [&row](const std::function<os::ScanResult(const std::function<bool()>&)>& job) {
            // The job runs to its end first, so in the raising row the page is already on disk
            // when the exception is thrown and has to be removed while it unwinds.
            os::ScanResult r = job([] { return false; });
            if (row.raises)
                throw std::runtime_error("the scan's thread could not be started");
            return r;
        };
        automation::RegisterWiaScanning(ui);
        // Some rows are expected to raise and others are not. Either is accepted, since only the
        // files left behind are judged here.
        try {
            Acquire(false);
        } catch (...) {
        }
        EXPECT_EQ(pages(), QStringList());
    }
    // The last callback refers to a row of the finished loop, so it is replaced before the test
    // ends.
    automation::RegisterWiaScanning();
}

} // namespace
