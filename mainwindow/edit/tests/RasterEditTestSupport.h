// What the edit run's tests share on the window and on its stand-in: small patterned rasters in the
// fake CAD's drawing, the pixels an edit changed, and the test program as the outside editor with the
// scripted dialogs that wait for it.
#pragma once

#include "core/VTimgcvt.h"
#include "mainwindow/edit/RasterEditor.h"
#include "mainwindow/options/MainOptions.h"
#include "platform/os/TempFolder.h"
#include "platform/ui/DialogService.h"
#include "testdata/fakecad/FakeCad.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>

namespace edittest {

// The bitmap saved as a raster file, in the drawing one unit a pixel with its lower-left corner at
// northing x, easting y.
inline QString DrawnRaster(FakeCad& fake, const QString& path, const Bitmap& b, double x, double y, double rotation)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    EXPECT_EQ(SaveImageFile(b, path, TIMG_FILE_INFO{}), 0);
    FakeCad::Raster r;
    r.FilePath = path;
    r.x = x, r.y = y, r.dimx = b.Height(), r.dimy = b.Width(), r.Width = b.Width(), r.Height = b.Height();
    r.Rotation = rotation;
    fake.AddRaster(r);
    return path;
}

// A raster of 40 x 30 pixels with a pattern, in the drawing at northing x, easting 10.
inline QString PatternRaster(FakeCad& fake, const QString& path, int bits, double x, double rotation)
{
    Bitmap b(40, 30, bits);
    for (int y = 0; y < 30; ++y)
        for (int c = 0; c < 40; ++c)
            b.SetPixel(c, y, bits == 1 ? uint32_t((c / 3 + y / 2) % 2) : bits == 8 ? uint32_t(c * 6 + y) : uint32_t(c * 0x050301 + y * 0x20));
    return DrawnRaster(fake, path, b, x, 10, rotation);
}

inline Bitmap Pixels(const QString& path)
{
    Bitmap b;
    EXPECT_EQ(LoadBitmapFile(b, path), 0) << path.toStdString();
    return b;
}

// The pixels that differ, as a set of column, row.
inline std::set<std::pair<int, int>> Differences(const Bitmap& a, const Bitmap& b)
{
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y))
                out.insert({x, y});
    return out;
}

// The test program (TEST_EDITOR_EXE of the test executable) as the outside editor, kind 2, for one
// area at a time.
inline void UseTestEditor(TMainOptions& options, TRasterEditor& editor)
{
    options.ExternalEditType = 2;
    options.ExternalEditPath = QStringLiteral(TEST_EDITOR_EXE);
    editor.EditParams.repeat = false;
}

// The scripted dialogs, and for the outside editor's question the wait until the test editor is done.
class EditorAwarePolicy : public ui::DialogPolicy {
public:
    explicit EditorAwarePolicy(ui::ScriptedPolicy& scripted) : scripted_(scripted) {}
    // Runs once while the outside editor's question is shown.
    std::function<void()> whileAsked;
    ui::DialogAnswer Run(const ui::DialogRequest& request) override
    {
        if (request.text.contains(QStringLiteral("zewnętrznym edytorze"))) {
            WaitForEditor();
            if (auto act = std::exchange(whileAsked, nullptr))
                act();
        }
        return scripted_.Run(request);
    }

private:
    // Once for each fragment: the editor writes "<fragment>.done" when it is finished with it.
    void WaitForEditor()
    {
        const QDir temp(os::PrivateTempDir());
        for (const QString& f : handled_)
            if (temp.exists(f))
                return; // asked again about the same fragment
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 20000) {
            const QStringList done = temp.entryList({QStringLiteral("*.done")}, QDir::Files);
            if (!done.isEmpty()) {
                handled_ << done.first().chopped(5);
                QFile::remove(temp.filePath(done.first()));
                return;
            }
            QThread::msleep(20);
        }
    }
    ui::ScriptedPolicy& scripted_;
    QStringList handled_;
};

} // namespace edittest
