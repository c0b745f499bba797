/*
 * Brings the shared CAD link state to a known point, builds one link window at a time and passes
 * each to Picture, which shows it, checks its texts and calls the caller's save function. The CAD
 * type and name are set before the window that is to show them is built, and both are put back at
 * the end. Each window is destroyed at the end of its own block, before the next one is made. A
 * failed picture does not stop the run; it only turns the answer to false.
 */
#include "cadlink/CadSettings.h"
#include "LinkWindowPictures.h"
#include "testdata/fakecad/CadLinkSetup.h"

#include "../FaceCheck.h"
#include "cadlink/CadDetection.h"
#include "cadlink/CadLinkState.h"
#include "cadlink/windows/Hookplanecpl.h"
#include "cadlink/windows/Hookplanedetect.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <cmath>
#include <cstdio>

namespace {

// Shown, laid out, checked and saved.
bool Picture(QWidget& window, const QString& name, const std::function<bool(QWidget*, const QString&)>& save)
{
    window.move(40, 40);
    window.show();
    // Several rounds, because handling one batch of events can queue further layout and paint
    // work.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    const QStringList faults = face::Faults(&window) + face::Overlaps(&window);
    for (const QString& f : faults)
        std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(f));
    // Saved even when faults were found, so the picture can be held against the printed lines.
    const bool saved = save(&window, name);
    window.hide();
    return saved && faults.isEmpty();
}

} // namespace

bool SaveLinkWindowPictures(const std::function<bool(QWidget*, const QString&)>& save)
{
    CadLinkState& cad = CadLinkSetup();
    const int32_t type = cad.platform.CadType;
    const QString name = cad.platform.CadName;
    BuildEnabledPlatforms({1, 2, 12, 21, 31, 41, 60});
    bool ok = true;

    // The settings as the no-CAD window opens them: every enabled platform's page.
    cad.platform.CadType = cadNone;
    {
        THookplanecplFrm settings;
        settings.ShowSheetByCAD(cadNone, 0, true);
        ok &= Picture(settings, QStringLiteral("link-settings"), save);
    }

    // The detection while it tries the third preferred platform; its timer is off, nothing is probed.
    {
        hookplane::DetectionTicks ticks;
        THookplanedetectFrm detection(ticks);
        detection.show();
        detection.Timer1->stop();
        const int position = 3;
        // Positions count from 1 and the array from 0, so position 3 names PreferredPlatforms[2].
        detection.Label1->setText(QStringLiteral("Wykrywanie ") + PlatformLongName(cad.settings.PreferredPlatforms[position - 1]) +
                                  QStringLiteral(" ..."));
        // Maps kStart..kCount onto 0..99: position kStart gives 0 and kCount gives 99, rounded to
        // the nearest whole number.
        detection.glProgress1->setValue(int(std::lround((position - hookplane::DetectionTicks::kStart) * 99.0 /
                                                        (hookplane::DetectionTicks::kCount - hookplane::DetectionTicks::kStart))));
        ok &= Picture(detection, QStringLiteral("link-detection"), save);
    }

    {
        THookplaneselectFrm choice;
        ok &= Picture(choice, QStringLiteral("link-choice"), save);
    }

    // Nothing found: the CAD is named as the detection leaves it.
    cad.platform.CadName = QStringLiteral("CAD");
    {
        THookplanerunerrFrm noCad;
        ok &= Picture(noCad, QStringLiteral("link-nocad"), save);
    }

    cad.platform.CadType = type;
    cad.platform.CadName = name;
    return ok;
}
