// The detection window counting its ticks, its break button leading through the platform choice to
// the window search, and the window that says that no CAD runs, with its settings button.
#include "cadlink/CadDetection.h"
#include "cadlink/CadObjects.h"
#include "cadlink/tests/SharedServerSupport.h"
#include "cadlink/windows/Hookplanedetect.h"
#include "cadlink/windows/LinkWindows.h"
#include "core/widgets/RUrllabel.h"
#include "core/widgets/TarnwellApplication.h"
#include "platform/ui/Tick.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <QProgressBar>
#include <QPushButton>

using namespace linktest;

namespace {

class LinkWindows : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        SetHookplaneHost(windows);
        BuildEnabledPlatforms({2, 1, 12, 11, 21, 41, 31, 60});
    }
    QStringList Shown() const
    {
        QStringList names;
        for (const auto& s : boxes.ShownDialogs())
            names << s.formName;
        return names;
    }

    std::shared_ptr<LinkWindowsHost> windows = std::make_shared<LinkWindowsHost>();
    os::VirtualClock clock;
    os::ScopedClock scopedClock{clock};
    ui::ScopedTickInterval fastTicks{1};
    ui::ScriptedPolicy boxes;
    ui::ScopedDialogPolicy scoped{boxes};
};

TEST_F(LinkWindows, DetectionWindowCountsItsTicksWithoutACad)
{
    hookplane::DetectionTicks ticks;
    THookplanedetectFrm form(ticks);
    ui::DialogRequest request;
    request.closesItself = true;
    EXPECT_EQ(ui::ShowModal(form, request), ui::mrOk);
    EXPECT_EQ(ticks.Ticks(), 18);
    EXPECT_EQ(form.glProgress1->value(), 99);
    EXPECT_EQ(CadLink().CadType, cadNone);
    EXPECT_FALSE(form.Timer1->isActive());
}

TEST_F(LinkWindows, BreakThenCancelLeadsToTheWindowSearch)
{
    const InProcessKeeper keeper;
    StartSim(UnreachableProfile("autocad", QStringLiteral("AutoCAD 2018 - [Drawing1.dwg]")));
    boxes.Queue(ui::ScriptedPolicy::Answer{ui::mrNone, {}, [](QDialog* form) {
                                                static_cast<THookplanedetectFrm*>(form)->BitBtn1->click();
                                            }});
    boxes.Queue(ui::mrCancel); // the platform choice
    EXPECT_TRUE(windows->DetectCadPlatform());
    EXPECT_EQ(Shown(), (QStringList{"HookplanedetectFrm", "HookplaneselectFrm"}));
    EXPECT_EQ(CadLink().CadType, cadAcad) << "registered through its window";
    EXPECT_TRUE(CadLink().ServerSuppliedApp);
}

TEST_F(LinkWindows, ThePlatformChoiceListsTheEnabledPreferredPlatforms)
{
    BuildEnabledPlatforms({12, 21});
    QStringList expected;
    for (int32_t code : CadLink().PreferredPlatforms)
        if (code == 12 || code == 21)
            expected << PlatformLongName(code);
    QStringList listed;
    boxes.Queue(ui::ScriptedPolicy::Answer{ui::mrOk, {}, [&](QDialog* form) {
                                                auto* f = static_cast<THookplaneselectFrm*>(form);
                                                for (int i = 0; i < f->ListBox1->count(); ++i)
                                                    listed << f->ListBox1->item(i)->text();
                                                EXPECT_FALSE(f->BitBtn1->isEnabled());
                                                f->ListBox1->setCurrentRow(1);
                                            }});
    EXPECT_TRUE(windows->ShowSelectPlatform());
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(PlatformLongName(CadLink().CadType), expected.value(1));
}

TEST_F(LinkWindows, NoCadWindowTextsAndItsSettingsButton)
{
    CadLink().CadName = QStringLiteral("AutoCAD");
    QApplication::setApplicationDisplayName(QStringLiteral("Sheetsmith"));
    for (const char* language : {"Polski", "English"}) {
        AppLanguageName() = QLatin1String(language);
        QString text, url, quit, settings;
        boxes.Queue(ui::ScriptedPolicy::Answer{ui::mrOk, {}, [&](QDialog* form) {
                                                    auto* f = static_cast<THookplanerunerrFrm*>(form);
                                                    text = f->Label1->text();
                                                    url = f->UrllabelSupport->URL();
                                                    quit = f->BitBtn1->text();
                                                    settings = f->BitBtn2->text();
                                                }});
        boxes.Queue(ui::mrCancel); // the settings window
        hookplane::ShowNoCadDialog();
        EXPECT_TRUE(text.startsWith(QStringLiteral("Program AutoCAD w tej chwili nie jest uruchomiony\n"))) << Std(text);
        EXPECT_TRUE(text.contains(QStringLiteral("Uruchom AutoCAD, otwórz plik rysunkowy\ni ponownie uruchom program Sheetsmith.")))
            << Std(text);
        EXPECT_FALSE(text.contains(QStringLiteral("%s")));
        EXPECT_EQ(url, SupportPage(QLatin1String(language)));
        EXPECT_EQ(quit, QStringLiteral("Zakończ"));
        EXPECT_EQ(settings, QStringLiteral("Ustawienia CAD..."));
    }
    EXPECT_NE(SupportPage(QStringLiteral("Polski")), SupportPage(QStringLiteral("English")));
    EXPECT_EQ(Shown(), (QStringList{"HookplanerunerrFrm", "HookplanecplFrm", "HookplanerunerrFrm", "HookplanecplFrm"}))
        << "\"Ustawienia CAD...\" opens the settings";
}

TEST_F(LinkWindows, QuitOpensNothingFurther)
{
    boxes.Queue(ui::mrCancel);
    hookplane::ShowNoCadDialog();
    EXPECT_EQ(Shown(), QStringList{"HookplanerunerrFrm"});
}

TEST_F(LinkWindows, NothingIsShownInBatchMode)
{
    CadLink().BatchMode = true;
    EXPECT_FALSE(windows->DetectCadPlatform());
    EXPECT_FALSE(windows->ShowSelectPlatform());
    EXPECT_FALSE(windows->ShowNoCadWindow());
    EXPECT_TRUE(boxes.ShownDialogs().isEmpty());
}

} // namespace
