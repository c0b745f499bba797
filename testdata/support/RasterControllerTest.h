// What the tests of loading, attaching, picking, saving, exporting and scanning rasters share, with or
// without the whole window: the fake CAD, scripted dialogs, small raster files, and the placement
// dialog filled by a script.
#pragma once

#include "calibration/WorldFile.h"
#include "core/VTimgcvt.h"
#include "core/widgets/VeltValEdit.h"
#include "mainwindow/rasters/RasCoordDlg.h"
#include "platform/ui/DialogService.h"
#include "testdata/fakecad/FakeCad.h"
#include "testdata/support/ControllerTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>

#include <functional>

class RasterControllerTest : public ControllerTest {
protected:
    ui::ScriptedPolicy dialogs;
    ui::ScopedDialogPolicy policy{dialogs};
    FakeCad* fake = nullptr;

    // An 8-bit raster file of that size; with world, a world file of pixel size 1 at (x, y).
    QString Image(const QString& name, int width = 40, int height = 30, bool world = false, double x = 0, double y = 0)
    {
        const QString path = tree.file(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        Bitmap b(width, height, 8);
        b.FillRect(QRect(0, 0, width / 2, height), 7);
        TIMG_FILE_INFO info;
        info.Compression = 1;
        EXPECT_EQ(SaveImageFile(b, path, info), 0);
        if (world) {
            QFile file(WorldFileName(path));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QStringLiteral("1\r\n0\r\n0\r\n-1\r\n%1\r\n%2\r\n").arg(y + 0.5).arg(x + height - 0.5).toLatin1());
        }
        return path;
    }

    // Queues an answer to the placement dialog: `fill` sets it up, then the result closes it.
    void Place(std::function<void(TRasCoordDlgFrm&)> fill, int result = ui::mrOk)
    {
        ui::ScriptedPolicy::Answer a;
        a.result = result;
        a.act = [fill](QDialog* form) {
            auto* d = qobject_cast<TRasCoordDlgFrm*>(form);
            ASSERT_NE(d, nullptr);
            fill(*d);
        };
        dialogs.Queue(a);
    }
    // Typed corner and height.
    void PlaceTyped(double x, double y, double height)
    {
        Place([=](TRasCoordDlgFrm& d) {
            d.RBGetCoord->setChecked(true);
            d.VEXBottom->setText(QString::number(x));
            d.VEYLeft->setText(QString::number(y));
            d.SetDimIndex(0);
            d.VEHeight->setText(QString::number(height));
        });
    }

    QStringList Texts() const
    {
        QStringList t;
        for (const auto& s : dialogs.ShownDialogs())
            t << s.text;
        return t;
    }
    QStringList Forms() const
    {
        QStringList t;
        for (const auto& s : dialogs.ShownDialogs())
            if (!s.formName.isEmpty())
                t << s.formName;
        return t;
    }
    int CallCount(const QString& name) const
    {
        int n = 0;
        for (const QString& c : fake->Calls)
            n += c == name || c.startsWith(name + u':') ? 1 : 0;
        return n;
    }
    // A raster of the drawing (pixel size 1), answered by its handle.
    QString Draw(const QString& path, double x, double y, int width = 40, int height = 30)
    {
        FakeCad::Raster r;
        r.FilePath = path;
        r.x = x;
        r.y = y;
        r.dimx = height;
        r.dimy = width;
        r.Width = width;
        r.Height = height;
        return fake->AddRaster(r);
    }
};
