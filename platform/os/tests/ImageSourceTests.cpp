// SANE's scanimage as the image source, on its test backend named by a private SANE_CONFIG_DIR (skipped
// cleanly without scanimage or the backend), a missing scanimage, and the whole-file test of a scan.
#include "platform/os/ImageSource.h"
#include "platform/os/ProcessRunner.h"
#include "testdata/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using testsupport::EnvGuard;
using testsupport::TempTree;

namespace {

class SaneTestBackend : public ::testing::Test {
protected:
    TempTree tree;
    EnvGuard config{"SANE_CONFIG_DIR", tree.file(QStringLiteral("sane")).toStdString()};
    os::SaneImageSource sane;

    void SetUp() override
    {
        if (os::FindTool(QStringLiteral("scanimage")).isEmpty())
            GTEST_SKIP() << "scanimage (sane-utils) is not installed";
        tree.write(QStringLiteral("sane/dll.conf"), "test\n");
        QStringList devices;
        QString error;
        ASSERT_TRUE(sane.ListDevices(devices, error)) << error.toStdString();
        if (!devices.contains(QStringLiteral("test:0")))
            GTEST_SKIP() << "SANE's test backend is not installed";
    }
    os::ScanRequest Request(const QString& mode, int dpi) const
    {
        os::ScanRequest r;
        r.device = QStringLiteral("test:0");
        r.mode = mode;
        r.dpi = dpi;
        r.outputFile = tree.file(QStringLiteral("page.tif"));
        return r;
    }
};

TEST_F(SaneTestBackend, ListsModesAndScansAWholePage)
{
    EXPECT_TRUE(sane.Modes(QStringLiteral("test:0")).contains(QStringLiteral("Gray")));
    const os::ScanResult r = sane.Scan(Request(QStringLiteral("Gray"), 25), [] { return false; });
    ASSERT_EQ(r.outcome, os::ScanResult::Outcome::Done) << r.error.toStdString();
    const QString page = tree.file(QStringLiteral("page.tif"));
    EXPECT_TRUE(os::TiffReadsWhole(page));

    // A page cut short does not count.
    QFile whole(page);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QString cut = tree.write(QStringLiteral("cut.tif"), bytes.left(bytes.size() * 2 / 3));
    EXPECT_FALSE(os::TiffReadsWhole(cut));
    EXPECT_FALSE(os::TiffReadsWhole(tree.write(QStringLiteral("text.tif"), "not a TIFF")));
}

TEST_F(SaneTestBackend, FailureAndCancelLeaveNoFile)
{
    const QString page = tree.file(QStringLiteral("page.tif"));
    const os::ScanResult bad = sane.Scan(Request(QStringLiteral("NoSuchMode"), 25), [] { return false; });
    EXPECT_EQ(bad.outcome, os::ScanResult::Outcome::Failed);
    EXPECT_FALSE(bad.error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(page));

    const os::ScanResult cancelled = sane.Scan(Request(QStringLiteral("Color"), 1200), [] { return true; });
    EXPECT_EQ(cancelled.outcome, os::ScanResult::Outcome::Cancelled);
    EXPECT_FALSE(QFileInfo::exists(page));
}

TEST(SaneImageSource, MissingScanimageNamesThePackage)
{
    TempTree tree;
    tree.write(QStringLiteral("bin/.keep"), "");
    EnvGuard path{"PATH", tree.file(QStringLiteral("bin")).toStdString()};
    os::SaneImageSource sane;
    QStringList devices;
    QString error;
    EXPECT_FALSE(sane.ListDevices(devices, error));
    EXPECT_EQ(error, os::ScanToolMissingText());
    EXPECT_TRUE(error.contains(QStringLiteral("sane-utils")));
    os::ScanRequest r;
    r.device = QStringLiteral("test:0");
    r.outputFile = tree.file(QStringLiteral("page.tif"));
    const os::ScanResult scan = sane.Scan(r, [] { return false; });
    EXPECT_EQ(scan.outcome, os::ScanResult::Outcome::Failed);
    EXPECT_EQ(scan.error, os::ScanToolMissingText());
}

// The modes as a backend's help lists them: names with blanks and brackets of their own, the current mode
// in brackets after a blank, or none.
TEST(SaneImageSource, ModesKeepBlanksAndBracketsOfTheirNames)
{
    struct Row {
        const char* line;
        QStringList modes;
    };
    const Row rows[] = {
        {"    --mode Gray|Color [Gray]", {QStringLiteral("Gray"), QStringLiteral("Color")}},
        {"    --mode Black & White|Gray[Error Diffusion]|True Gray|24bit Color[Fast]|24bit Color [24bit Color]",
         {QStringLiteral("Black & White"), QStringLiteral("Gray[Error Diffusion]"), QStringLiteral("True Gray"),
          QStringLiteral("24bit Color[Fast]"), QStringLiteral("24bit Color")}},
        {"    --mode Lineart|Halftone|Gray|Color", {QStringLiteral("Lineart"), QStringLiteral("Halftone"), QStringLiteral("Gray"),
                                                   QStringLiteral("Color")}},
        {"    --resolution 75|150|300dpi [150]", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        TempTree tree;
        tree.write(QStringLiteral("help.txt"), QByteArray("Options specific to device `fake:0':\n  Scan Mode:\n") + row.line +
                                                   "\n        Selects the scan mode.\n");
        const QString tool = tree.write(QStringLiteral("bin/scanimage"), "#!/bin/sh\ncat \"$(dirname \"$0\")/../help.txt\"\n");
        ASSERT_TRUE(QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        EnvGuard path{"PATH", (tree.file(QStringLiteral("bin")) + QStringLiteral(":/usr/bin:/bin")).toStdString()};
        os::SaneImageSource sane;
        EXPECT_EQ(sane.Modes(QStringLiteral("fake:0")), row.modes);
    }
}

} // namespace
