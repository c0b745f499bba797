// The link's four windows as a person sees them at the program's default font: every button shows its
// caption, and no caption or label is cut or covered by another, on any page of the settings. Run offscreen, and under a
// virtual X server by a test of its own.
#include "cadlink/CadDetection.h"
#include "cadlink/CadLinkStateSetup.h"
#include "cadlink/CadSettings.h"
#include "cadlink/tests/LinkTestSupport.h"
#include "cadlink/windows/Hookplanecpl.h"
#include "cadlink/windows/Hookplanedetect.h"
#include "mainwindow/tests/FaceCheck.h"

#include <QApplication>
#include <QTabWidget>
#include <QTimer>

using namespace linktest;

namespace {

class WindowFaces : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        BuildEnabledPlatforms({2, 1, 12, 11, 21, 41, 31, 60});
        CadLinkStateForSetup().platform.CadName = QStringLiteral("AutoCAD");
    }
    // The faults of the window once it is shown and laid out: cut texts and texts over each other.
    static QStringList Seen(QWidget& window)
    {
        window.show();
        QApplication::processEvents();
        return face::Faults(&window) + face::Overlaps(&window);
    }

    ui::ScriptedPolicy boxes;
    ui::ScopedDialogPolicy scoped{boxes};
};

TEST_F(WindowFaces, TheFourWindowsShowTheirTextsWhole)
{
    hookplane::DetectionTicks ticks;
    THookplanedetectFrm detection(ticks);
    detection.show();
    detection.Timer1->stop(); // seen, not probing
    EXPECT_EQ(Seen(detection), QStringList());

    THookplaneselectFrm choice;
    EXPECT_EQ(Seen(choice), QStringList());

    THookplanerunerrFrm noCad;
    EXPECT_EQ(Seen(noCad), QStringList());

    QStringList settings;
    boxes.Queue(ui::ScriptedPolicy::Answer{ui::mrCancel, {}, [&](QDialog* form) {
                                                auto* f = static_cast<THookplanecplFrm*>(form);
                                                for (int i = 0; i < f->PageControl1->count(); ++i) {
                                                    f->PageControl1->setCurrentIndex(i);
                                                    for (const QString& fault : Seen(*f))
                                                        settings << f->PageControl1->widget(i)->objectName() + u' ' + fault;
                                                }
                                                f->hide();
                                            }});
    ShowCadSettingsWindow(true);
    EXPECT_EQ(settings, QStringList());
}

} // namespace
