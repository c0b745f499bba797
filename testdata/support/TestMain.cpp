/*
 * Runs the GoogleTest suite under a Qt application, offscreen unless QT_QPA_PLATFORM is already
 * set.
 */
#ifdef SHEETSMITH_TEST_GUI_APP
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QApplication>
using TestApplication = QApplication;
#endif
#include "testdata/support/QtSettingsFolder.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared before the application, so it outlives it.
    const testsupport::QtSettingsFolder qtSettings;
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
