// The main() of the CAD link's tests: they run with the link's boxes and waits in windows (offscreen
// unless QT_QPA_PLATFORM says otherwise), as the program installs them.
#include "cadlink/windows/LinkUiWindows.h"
#include "testdata/support/QtSettingsFolder.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const testsupport::QtSettingsFolder qtSettings;
    QApplication app(argc, argv);
    InstallCadLinkUi();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
