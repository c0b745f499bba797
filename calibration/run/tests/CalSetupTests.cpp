/*
 * Checks the calibration setup window: its initial look, the rotation choices, the overwrite
 * prompt, preparation for a run and closing with OK or Cancel. The tests get one shared window
 * from CalSetupWindow(), and the fixture frees it afterwards, so each test starts with a newly
 * built one. Prompts and modal runs are answered by a scripted dialog policy, which also records
 * what was shown.
 */
#include "calibration/run/CalSetup.h"

#include "calibration/CalibrationState.h"
#include "core/widgets/VeltValEdit.h"
#include "platform/ui/DialogService.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Radians per degree. The window takes angles in degrees but returns radians, so 12.5 degrees is
// compared as about 0.218.
constexpr double Deg = 3.141592653589793 / 180;

class CalSetup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The overwrite prompt takes its file name from this raster, which must be reachable
        // through the global state before the box is clicked.
        source.FilePath = "/data/maps/scan 7.tif";
        CalState().SourceRaster = &source;
    }
    void TearDown() override
    {
        // A choice made in one test would otherwise carry over to the next through the shared
        // window.
        FreeCalSetupWindow();
        // Drops the pointer to the source member before the fixture that owns it is destroyed.
        CalState() = TCalibrationState{};
    }

    ui::ScriptedPolicy dialogs;
    // Declared after dialogs, so it is destroyed first and never outlives the policy it refers to.
    ui::ScopedDialogPolicy guard{dialogs};
    TRas source;
};

TEST_F(CalSetup, CreatedAsDesigned)
{
    TCalSetupFrm& f = CalSetupWindow();
    EXPECT_EQ(&f, &CalSetupWindow()); // kept for later runs
    EXPECT_EQ(f.objectName(), QString("CalSetupFrm"));
    EXPECT_EQ(f.windowTitle(), QString("Ustawienia kalibracji"));
    EXPECT_EQ(f.size(), QSize(462, 320));
    // The lookup ignores case: an all-lowercase name still finds the edit.
    EXPECT_EQ(f.FindComponent("editrot"), f.EditRot);
    EXPECT_EQ(f.GroupBoxRasterRotation->title(), QString("Obrót rastra"));
    EXPECT_EQ(f.RadioButtonRotSame->text(), QString("jak raster źródłowy"));
    EXPECT_EQ(f.RadioButtonRotOther->geometry().topLeft(), QPoint(208, 39));
    EXPECT_EQ(f.EditRot->geometry(), QRect(294, 38, 115, 21));
    EXPECT_EQ(f.BitBtn2->text(), QString("Anuluj"));
    EXPECT_TRUE(f.RadioButtonRotZero->isChecked());
    EXPECT_FALSE(f.EditRot->isEnabled());
    EXPECT_EQ(f.EditRot->text(), QString("0"));
    EXPECT_TRUE(f.Memo1->isReadOnly());
    EXPECT_FALSE(f.CheckBoxOverwriteSrcRaster->isChecked());
}

TEST_F(CalSetup, OtherRotationEnablesItsEditAndEveryChoiceGivesItsRotation)
{
    TCalSetupFrm& f = CalSetupWindow();
    f.show();
    f.RadioButtonRotOther->click();
    EXPECT_TRUE(f.EditRot->isEnabled());
    f.EditRot->setText("12,5");
    // The typed angle is read with a decimal comma, negated and converted: 12,5 becomes about
    // -0.218. Neither argument affects this choice.
    EXPECT_NEAR(f.NewRasterRotation(30, 0.25), -12.5 * Deg, 1e-12);
    f.RadioButtonRotSame->click();
    EXPECT_FALSE(f.EditRot->isEnabled());
    EXPECT_EQ(f.EditRot->text(), QString("12,5"));
    // Here the second argument comes back unchanged, already in radians.
    EXPECT_DOUBLE_EQ(f.NewRasterRotation(30, 0.25), 0.25);
    f.RadioButtonRotOptimal->click();
    // The first argument is in degrees and comes back negated in radians, so 30 gives about
    // -0.524.
    EXPECT_NEAR(f.NewRasterRotation(30, 0.25), -30 * Deg, 1e-12);
    f.RadioButtonRotZero->click();
    EXPECT_EQ(f.NewRasterRotation(30, 0.25), 0);
}

TEST_F(CalSetup, OverwritingTheSourceAsksFirst)
{
    TCalSetupFrm& f = CalSetupWindow();
    // The answer must be queued before the click, because the prompt opens while the click is
    // being handled.
    dialogs.Queue(ui::mrCancel);
    f.CheckBoxOverwriteSrcRaster->click();
    EXPECT_FALSE(f.CheckBoxOverwriteSrcRaster->isChecked());
    ASSERT_EQ(dialogs.ShownDialogs().size(), 1);
    EXPECT_EQ(dialogs.ShownDialogs()[0].text,
              QString::fromUtf8("Spowoduje to zastąpienie pliku scan 7.tif. Czy chcesz kontynuować?"));
    EXPECT_EQ(dialogs.ShownDialogs()[0].type, ui::MsgDlgType::Warning);
    EXPECT_EQ(dialogs.ShownDialogs()[0].buttons, ui::mbOK | ui::mbCancel);

    dialogs.Queue(ui::mrOk);
    f.CheckBoxOverwriteSrcRaster->click();
    EXPECT_TRUE(f.CheckBoxOverwriteSrcRaster->isChecked());
    f.CheckBoxOverwriteSrcRaster->click(); // unchecking asks nothing
    EXPECT_FALSE(f.CheckBoxOverwriteSrcRaster->isChecked());
    EXPECT_EQ(dialogs.ShownDialogs().size(), 2);
}

TEST_F(CalSetup, PreparedForEachRun)
{
    TCalSetupFrm& f = CalSetupWindow();
    f.PrepareForRun("Metoda transformacji: afiniczna (general affine).\r\na0=1\r\nb0=2", true, 4.9);
    EXPECT_EQ(f.Label2->text(), QString::fromUtf8("Kontynuować kalibrację rastra?"));
    EXPECT_EQ(f.Memo1->toPlainText(), QString("Metoda transformacji: afiniczna (general affine).\na0=1\nb0=2"));
    EXPECT_TRUE(f.RadioButtonRotZero->isChecked());
    // The size of the angle counts, not its sign: 4.9 keeps no rotation, while -5.1 switches to
    // the optimal one.
    f.PrepareForRun("", true, -5.1);
    EXPECT_TRUE(f.RadioButtonRotOptimal->isChecked());
    // A smaller angle later changes nothing: the choice carries over.
    f.PrepareForRun("", true, 0);
    EXPECT_TRUE(f.RadioButtonRotOptimal->isChecked());
}

TEST_F(CalSetup, WithoutRotatedRastersOnlyNoRotationRemains)
{
    TCalSetupFrm& f = CalSetupWindow();
    f.PrepareForRun("", true, 20);
    ASSERT_TRUE(f.RadioButtonRotOptimal->isChecked());
    for (int run = 0; run < 2; ++run) {
        // Run 0 disallows rotated rasters and run 1 allows them again, yet the other choices stay
        // disabled: once withdrawn, they do not return while this window lives.
        f.PrepareForRun("", run == 0 ? false : true, 20);
        EXPECT_TRUE(f.RadioButtonRotZero->isChecked()) << run;
        EXPECT_TRUE(f.RadioButtonRotZero->isEnabled()) << run;
        for (QRadioButton* r : {f.RadioButtonRotOptimal, f.RadioButtonRotSame, f.RadioButtonRotOther})
            EXPECT_FALSE(r->isEnabled()) << run;
        EXPECT_EQ(f.NewRasterRotation(20, 0.5), 0) << run;
    }
}

TEST_F(CalSetup, ShownModallyAnswersTheChoice)
{
    TCalSetupFrm& f = CalSetupWindow();
    f.PrepareForRun("Metoda transformacji: x.\r\n", true, 0);
    ui::ScriptedPolicy::Answer answer;
    answer.result = ui::mrOk;
    bool visible = false;
    // Runs while the window is shown modally, so visibility has to be captured here and checked
    // after ShowModal returns.
    answer.act = [&](QDialog* form) {
        visible = form->isVisible();
        static_cast<TCalSetupFrm*>(form)->RadioButtonRotSame->click();
    };
    dialogs.Queue(answer);
    EXPECT_EQ(ui::ShowModal(f), ui::mrOk);
    EXPECT_TRUE(visible);
    EXPECT_TRUE(f.RadioButtonRotSame->isChecked());

    dialogs.Queue(ui::mrCancel);
    EXPECT_EQ(ui::ShowModal(f), ui::mrCancel);
}

} // namespace

TEST_F(CalSetup, OkIsRefusedWhileTheOtherRotationIsNoNumber)
{
    TCalSetupFrm& f = CalSetupWindow();
    f.show();
    f.RadioButtonRotOther->click();
    // Number parsers commonly accept inf and nan, so a successful parse alone is not enough to let
    // OK through.
    for (const char* text : {"inf", "nan", ""}) {
        SCOPED_TRACE(text);
        f.EditRot->setText(QString::fromLatin1(text));
        // Clears the result so that a 0 after the click proves OK did not close the window.
        f.setResult(0);
        f.BitBtn1->click();
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(f.result(), 0);
    }
    f.RadioButtonRotZero->click(); // the edit's text is not used
    f.BitBtn1->click();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.result(), int(ui::mrOk));
    f.EditRot->setText("0");
}
