// The raster editor beside a drawing, set up as the window sets itself up on AutoCAD: the fake CAD
// connected at the start, the drawing's rasters listed, bitmaps loaded through a temporary copy, and
// the calibration run hosted by the stand-ins.
#pragma once

#include "cadexchange/CadRasters.h"
#include "core/KeptValue.h"
#include "core/VTimgcvt.h"
#include "mainwindow/edit/tests/EditorTest.h"

class DrawingEditorTest : public EditorTest {
protected:
    DrawingEditorTest() { fake = &FakeCad::InstallConnected(cadAcad); }

    TKeptValue<bool> tempCopy{ImageConverterSettings.LoadViaTempCopy, true};
    FakeCalibrationHost calibrationHost{host, calibration};
    TCalibrationHost* previousHost = SetCalibrationHost(&calibrationHost);

    void TearDown() override
    {
        EditorTest::TearDown();
        SetCalibrationHost(previousHost);
    }

    // The editor, with the rasters drawn so far in the list.
    TRasterEditor& Start()
    {
        EditorTest::Start();
        QList<PRas> drawing;
        EXPECT_EQ(CadReadRasterList(drawing), crDone);
        for (PRas ras : drawing)
            host.List(ras);
        return *editor;
    }
};
