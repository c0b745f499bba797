// What the tests of loading, attaching, picking, saving and exporting rasters share: a window on the
// fake CAD with scripted dialogs, small raster files, and the placement dialog filled by a script.
#pragma once

#include "mainwindow/tests/WindowTestSupport.h"
#include "calibration/WorldFile.h"
#include "core/VTimgcvt.h"
#include "core/widgets/VeltValEdit.h"
#include "mainwindow/rasters/RasCoordDlg.h"
#include "testdata/fakecad/FakeCad.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>
#include <QTreeWidget>

class RasterWindowTest : public WindowTest {
protected:
    ui::ScriptedPolicy dialogs;
    ui::ScopedDialogPolicy policy{dialogs};
    FakeCad* fake = nullptr;
    std::unique_ptr<TZevEdu> w;

    void TearDown() override
    {
        w.reset();
        WindowTest::TearDown();
    }

    TZevEdu& Start(int32_t cad = cadAcad, QStringList parameters = {})
    {
        fake = &FakeCad::Install(cad);
        w = std::make_unique<TZevEdu>(std::move(parameters));
        w->FormShow();
        return *w;
    }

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
    QTreeWidget* List() const { return w->Find<QTreeWidget>(QStringLiteral("ListViewRas")); }
    void Select(std::initializer_list<int> rows)
    {
        List()->clearSelection();
        for (int r : rows)
            List()->topLevelItem(r)->setSelected(true);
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

// Drops the files on the window as the system does, and lets the window take them.
inline void Drop(TZevEdu& z, const QStringList& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    data.setUrls(urls);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject&>(z).event(&drop);
    QApplication::processEvents();
}
