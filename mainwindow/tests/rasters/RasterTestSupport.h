// What the window's tests of loading, attaching, picking, saving and exporting rasters share: the
// controllers' set-up (the fake CAD, scripted dialogs, small raster files, the placement by a script)
// with the whole window on it.
#pragma once

#include "mainwindow/tests/WindowTestSupport.h"
#include "testdata/support/RasterControllerTest.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QTreeWidget>

class RasterWindowTest : public RasterControllerTest {
protected:
    std::unique_ptr<TZevEdu> w;

    void TearDown() override
    {
        w.reset();
        RasterControllerTest::TearDown();
    }

    TZevEdu& Start(int32_t cad = cadAcad, QStringList parameters = {})
    {
        fake = &FakeCad::Install(cad);
        w = std::make_unique<TZevEdu>(std::move(parameters));
        w->FormShow();
        return *w;
    }

    QTreeWidget* List() const { return w->Find<QTreeWidget>(QStringLiteral("ListViewRas")); }
    void Select(std::initializer_list<int> rows)
    {
        List()->clearSelection();
        for (int r : rows)
            List()->topLevelItem(r)->setSelected(true);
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
