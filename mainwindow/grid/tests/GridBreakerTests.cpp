// The grid generator's long drawing broken off through the real command breaker: the program started
// where the link looks for it, its button clicked by another process through the window directory.
#include "cadlink/CadHaltpane.h"
#include "cadlink/CadLink.h"
#include "companions/haltpane/PublishedPane.h"
#include "core/widgets/VeltValEdit.h"
#include "mainwindow/grid/GSiatki.h"
#include "mainwindow/grid/nodes/GridPrograms.h"
#include "platform/automation/PublishedWindows.h"
#include "platform/os/TempFolder.h"
#include "platform/os/WindowDirectory.h"
#include "platform/ui/DialogService.h"
#include "testdata/fakecad/FakeCad.h"
#include "testdata/support/OtherProcess.h"
#include "testdata/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The fake CAD, except that the breaker is started for real; at its n-th text the drawing pauses until
// the test has clicked the breaker's button and the program has answered.
class BreakerCad : public FakeCad {
public:
    std::function<void()> AtText;
    // Left at 0 the pause never comes, because the count is raised before it is compared.
    int AtTextNumber = 0;
    void RunHaltpane(const QString& message, const QString& buttonCaption, const QString& busyFile,
                     const QString& breakFile, bool hook) override
    {
        FakeCad::RunHaltpane(message, buttonCaption, busyFile, breakFile, hook);
        // The qualified name reaches the link's own function; a bare RunHaltpane would call this
        // override again.
        hookplane::RunHaltpane(message, buttonCaption, busyFile, breakFile, hook);
    }
    CadAnswer DrawCadText(double X, double Y, double Z, const QString& text) override
    {
        // The text is drawn and recorded before the pause, so text number AtTextNumber already
        // counts when AtText runs.
        const CadAnswer drawn = FakeCad::DrawCadText(X, Y, Z, text);
        if (++texts_ == AtTextNumber && AtText)
            AtText();
        return drawn;
    }

private:
    int texts_ = 0;
};

// Puts a link to the built breaker into a temporary common folder and makes the fake the CAD
// backend. The environment guards are members, so they are in place before SetUp and outlast
// TearDown.
class GridBreaker : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString installed = tree.file(QStringLiteral("common/Tarnwell Shared/Hookplane/Haltpane"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(installed).path()));
        ASSERT_TRUE(QFile::link(QStringLiteral(HALTPANE_EXE), installed));
        automation::RegisterPublishedWindowsProvider();
        ResetCadLinkState();
        auto cad = std::make_unique<BreakerCad>();
        cad->RunningCad = cadTurbo;
        cad->BreakFileName = QStringLiteral("vtustnc.bab");
        // Ownership moves to the link on the next line; this pointer serves the test until
        // TearDown replaces the backend.
        fake = cad.get();
        SetCadBackend(std::move(cad));
        if (::InitCad() == 1)
            DisconnectCad();
    }
    void TearDown() override
    {
        SetCadBackend(nullptr);
        ResetCadLinkState();
    }

    // Declared before the guard below, whose value is a path inside this tree.
    testsupport::TempTree tree;
    testsupport::EnvGuard common{"SHEETSMITH_COMMON_FILES_DIR", tree.file(QStringLiteral("common")).toStdString()};
    testsupport::EnvGuard tick{"HALTPANE_TICK_MS", "100"};
    ui::ScriptedPolicy dialogs;
    ui::ScopedDialogPolicy policy{dialogs};
    BreakerCad* fake = nullptr;
};

TEST_F(GridBreaker, AClickOnTheBreakersButtonStopsTheDrawingAtItsNextCheck)
{
    int mapScale = 1000;
    TGenSiatkiF form(mapScale);
    form.FormShow();
    // Numbers are drawn through DrawCadText, the call the fake counts and pauses in.
    form.SetOutKind(gkNumbers);
    form.exmin->SetValue(0);
    form.eymin->SetValue(0);
    form.exmax->SetValue(400);
    form.eymax->SetValue(400);

    const QString result = os::PrivateTempDir() + QStringLiteral("vtustnc.bab");
    // Filled while the drawing is paused, because the result file is expected to be gone once
    // BtnDrawClick returns.
    QByteArray mark;
    os::WindowHandle pane = 0;
    fake->AtTextNumber = 12;
    // A failed ASSERT in here leaves only the lambda; the drawing then carries on and the checks
    // after it still run.
    fake->AtText = [&] {
        ASSERT_TRUE(testsupport::AwaitOtherProcess([&] { return (pane = os::FindWindowByClass(QStringLiteral("THaltpaneFrm"))) != 0; }))
            << "the breaker's window never appeared";
        EXPECT_EQ(os::FindWindowInfo(pane)->title, QStringLiteral("Trwa kreślenie siatki"));
        // The y goes in the high word and the x in the low one: 8 + 177 / 2 gives 96, 8 + 33 / 2
        // gives 24.
        const qintptr centre = (24 << 16) | 96; // inside the button (8, 8, 177 x 33)
        ASSERT_TRUE(os::PostWindowMessage(pane, WM_LBUTTONDOWN, 1, centre));
        ASSERT_TRUE(os::PostWindowMessage(pane, WM_LBUTTONUP, 0, centre));
        // The messages are only posted, so the other process answers in its own time and the file
        // has to be waited for.
        ASSERT_TRUE(testsupport::AwaitOtherProcess([&] { return QFileInfo::exists(result); })) << "the click wrote no result file";
        QFile f(result);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        mark = f.readAll();
    };
    form.BtnDrawClick();

    EXPECT_EQ(mark, "#\r\n");
    // The file appears during text 12, texts 13 and 14 still follow, and the check at the
    // fifteenth node stops before drawing it.
    EXPECT_EQ(fake->CallCount(QStringLiteral("DrawCadText")), 14) << "the loop looks for the result file every fifth node";
    EXPECT_TRUE(QDir(os::PrivateTempDir()).entryList({QStringLiteral("*.tmp"), QStringLiteral("*.bab")}, QDir::Files).isEmpty());
    // The window belongs to another process and may close after the drawing has returned, so this
    // polls too.
    EXPECT_TRUE(testsupport::AwaitOtherProcess([&] { return !os::FindWindowInfo(pane); })) << "the breaker's window stayed";
}

} // namespace
