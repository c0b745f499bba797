// The rasters' jobs on the window's stand-in, with the fake CAD connected as the window connects it at
// its start, and scripted dialogs.
#pragma once

#include "mainwindow/rasters/RasterInOut.h"
#include "testdata/support/FakeEditorHost.h"
#include "testdata/support/RasterControllerTest.h"

#include <memory>

class RasterInOutTest : public RasterControllerTest {
protected:
    FakeEditorHost host{cadAcad};
    int mapScale = 2500;
    std::unique_ptr<TRasterInOut> rasters;

    void TearDown() override
    {
        rasters.reset();
        RasterControllerTest::TearDown();
    }
    TRasterInOut& Start(int32_t cad = cadAcad)
    {
        fake = &FakeCad::InstallConnected(cad);
        host.cadType = cad;
        rasters = std::make_unique<TRasterInOut>(host, host.window, mapScale);
        return *rasters;
    }
};
