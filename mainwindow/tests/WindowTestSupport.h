// What the main-window tests share: the controllers' set-up (a temporary tree that holds the settings,
// the CAD link and the settings object put back after each test), the program run in the tree, and
// small rasters in the fake CAD's drawing.
#pragma once

#include "mainwindow/ZevEdu.h"
#include "testdata/fakecad/FakeCad.h"
#include "testdata/support/ControllerTest.h"
#include "testdata/support/TestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTreeWidget>
#include <gtest/gtest.h>

// Sets up the program itself for a test run: no display, settings in the tree, and the DDE names in the
// tree's runtime folder, never beside a Sheetsmith the user runs.
inline void PrepareProgram(QProcess& program, const testsupport::TempTree& tree)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("SHEETSMITH_LOCAL_APPDATA_DIR"), tree.file(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tree.runtimePath());
    program.setProcessEnvironment(env);
}

// The captions of the raster list view, first to last.
inline QStringList RasterListCaptions(const TZevEdu& w)
{
    QStringList list;
    auto* view = w.Find<QTreeWidget>(QStringLiteral("ListViewRas"));
    for (int i = 0; i < view->topLevelItemCount(); ++i)
        list << view->topLevelItem(i)->text(0);
    return list;
}

// Puts a raster file of 40 x 30 pixels in the fake CAD's drawing, one unit a pixel, at northing x, easting 10.
inline void DrawSmallRaster(FakeCad& fake, const QString& path, double x = 0, double rotation = 0)
{
    FakeCad::Raster r;
    r.FilePath = path;
    r.x = x;
    r.y = 10;
    r.dimx = 30;
    r.dimy = 40;
    r.Width = 40;
    r.Height = 30;
    r.Rotation = rotation;
    fake.AddRaster(r);
}

// The whole window's tests set up as any controller's.
using WindowTest = ControllerTest;
