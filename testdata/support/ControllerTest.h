// What the tests of the main window and of its controllers share: a temporary tree that holds the
// settings, a new calibration state, and the CAD link and the settings object put back after each test.
#pragma once

#include "cadlink/CadBackend.h"
#include "cadlink/CadLinkState.h"
#include "calibration/CalibrationState.h"
#include "core/AppIniFile.h"
#include "core/LAMWcommon.h"
#include "testdata/support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

class ControllerTest : public ::testing::Test {
protected:
    // Before the test's window or controllers exist: they keep their rasters and paths in the
    // calibration state.
    ControllerTest() { CalState() = TCalibrationState{}; }

    // The file's bytes; empty when it cannot be read.
    static QByteArray Bytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    testsupport::TempTree tree;
    testsupport::EnvGuard data{"SHEETSMITH_LOCAL_APPDATA_DIR", tree.file(QStringLiteral("data")).toStdString()};
    // The user's registry (the colour buttons' custom colours, the link's settings) in the tree too.
    testsupport::EnvGuard config{"XDG_CONFIG_HOME", tree.file(QStringLiteral("config")).toStdString()};
    // The silent update check at close never reaches the network: it sees no connection.
    ConnectionProbe probe = SetConnectionProbe([] { return false; });

    void TearDown() override
    {
        SetCadBackend(nullptr);
        ResetCadLinkState();
        CloseAppIni();
        SetConnectionProbe(probe);
    }
};
