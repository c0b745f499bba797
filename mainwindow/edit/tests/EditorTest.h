// The raster editor on the window's stand-in, with stand-ins for the scan's placement and the
// calibration's inputs, the fake CAD and scripted dialogs.
#pragma once

#include "mainwindow/edit/RasterEditor.h"
#include "mainwindow/options/MainOptions.h"
#include "testdata/support/FakeEditorHost.h"
#include "testdata/support/RasterControllerTest.h"

#include <memory>

class EditorTest : public RasterControllerTest {
protected:
    FakeEditorHost host{cadAcad};
    TMainOptions options;
    FakeScanPlacement placement;
    FakeCalibrationInputs calibration;
    std::unique_ptr<TRasterEditor> editor;

    void TearDown() override
    {
        editor.reset();
        RasterControllerTest::TearDown();
    }
    // The fake CAD as the fixture installed it, else a new one.
    TRasterEditor& Start()
    {
        if (!fake)
            fake = &FakeCad::Install();
        editor = std::make_unique<TRasterEditor>(host, host.window, host.components, options, placement, calibration);
        return *editor;
    }
    // A record of the list for a file of that name in the tree.
    PRas Listed(const QString& name)
    {
        auto* ras = new TRas;
        ras->FilePath = tree.file(name);
        return host.List(ras);
    }
};
