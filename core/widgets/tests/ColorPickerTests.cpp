/*
 * Drives the colour button and its drop-down palette with simulated clicks and keys, and checks
 * which colour ends up active and what is stored. DropDown returns the palette, which the tests
 * then close by Enter, Escape or a choice before opening it again. Custom colours pass through the
 * registry functions as hex text, kept apart from the user's own by Isolated. The colour dialog
 * behind a custom button is answered by the script.
 */
#include "core/widgets/ColorPicker.h"
#include "core/VtWindowsTools.h"
#include "platform/ui/DialogService.h"
#include "testdata/support/TestSupport.h"

#include <QColorDialog>
#include <QTest>
#include <gtest/gtest.h>

using testsupport::EnvGuard;
using testsupport::TempTree;

namespace {

// The order of the members matters: config takes its path from tree, and scoped refers to script,
// so each must be declared after what it uses.
struct Isolated {
    TempTree tree;
    EnvGuard config{"XDG_CONFIG_HOME", tree.path().toStdString()};
    ui::ScriptedPolicy script;
    ui::ScopedDialogPolicy scoped{script};
};

// Gives the first checked button, or null when none is pressed, so callers test for null before
// using it.
TColBtn* PressedButton(TColPickDlg* dlg)
{
    for (TColBtn* b : dlg->ColPick->findChildren<TColBtn*>())
        if (b->isChecked())
            return b;
    return nullptr;
}

} // namespace

TEST(ColorButton, PaletteOpensOnTheTargetColour)
{
    Isolated env;
    // The last letter is the index of the custom button, A being 0: ColorC fills button 2 and
    // ColorD button 3.
    WriteRegText(os::RegRoot::CurrentUser, "SoftWare\\Velt", "ColorC", "123456");
    WriteRegText(os::RegRoot::CurrentUser, "SoftWare\\Velt", "ColorD", "not hex");
    TColorBtn button;
    struct Row {
        // White is a standard colour, 0x123456 is the custom one stored above, and 0x010203 is in
        // neither place, so it falls to the other-colour button.
        TColor target;
        const char* expected;
    } rows[] = {{clWhite, "standard"}, {0x123456, "custom"}, {0x010203, "other"}};
    for (const Row& r : rows) {
        button.TargetColor = r.target;
        TColPickDlg* dlg = button.DropDown();
        TColBtn* pressed = PressedButton(dlg);
        ASSERT_NE(pressed, nullptr) << r.expected;
        EXPECT_EQ(pressed->Color(), r.target) << r.expected;
        const std::string kind = pressed == dlg->ColPick->OtherColBtn ? "other"
                                 : pressed->Tag == 2 && pressed == dlg->ColPick->CustColBtns[2] ? "custom"
                                                                                                 : "standard";
        EXPECT_EQ(kind, r.expected);
        EXPECT_EQ(dlg->ColPick->CustColBtns[3]->Color(), clWhite); // unreadable: white
        QTest::keyClick(dlg, Qt::Key_Escape); // closes without a choice
    }
    // Three palettes closed by Escape have left both the active colour and the last target alone.
    EXPECT_EQ(button.ActiveColor(), clBlack);
    EXPECT_EQ(button.TargetColor, 0x010203u);
}

TEST(ColorButton, ChoicesByClickEnterAndAutomatic)
{
    Isolated env;
    TColorBtn button;
    button.AutomaticColor = 0x00FF00;
    button.TargetColor = 0x808000;
    int faceClicks = 0;
    button.OnClick = [&] { ++faceClicks; };

    // Enter without a click keeps the colour the palette opened on.
    TColPickDlg* dlg = button.DropDown();
    QTest::keyClick(dlg, Qt::Key_Return);
    EXPECT_EQ(button.ActiveColor(), 0x808000u);
    EXPECT_FALSE(button.AutoClicked);

    dlg = button.DropDown();
    dlg->ColPick->ColBtns[18]->click(); // red
    // TColor keeps red in the lowest byte, so pure red is 0x0000FF.
    EXPECT_EQ(button.ActiveColor(), 0x0000FFu);
    EXPECT_EQ(button.TargetColor, 0x0000FFu);

    dlg = button.DropDown();
    dlg->ColPick->AutoBtn->click();
    EXPECT_TRUE(button.AutoClicked);
    EXPECT_EQ(button.ActiveColor(), 0x00FF00u);
    EXPECT_EQ(faceClicks, 0); // a choice does not click the face

    button.show(); // sizes are kept in rule once the widget gets resize events
    button.SetDDArrowWidth(5);
    EXPECT_EQ(button.DDArrowWidth(), 7);
    button.resize(40, 30);
    // The width follows from the height: a square face of 30 plus the arrow part of 7 gives 37,
    // not the 40 asked for. The arrow button therefore starts at x = 30.
    EXPECT_EQ(button.width(), 37);
    EXPECT_EQ(button.Btn2->geometry(), QRect(30, 0, 7, 30));

    button.IsAutomatic = false; // no automatic button: the palette is 22 pixels lower
    dlg = button.DropDown();
    EXPECT_FALSE(dlg->ColPick->AutoBtn->isVisibleTo(dlg));
    EXPECT_EQ(dlg->ColPick->height(), 188);
    EXPECT_EQ(dlg->ColPick->ColBtns[0]->y(), 8);
    QTest::keyClick(dlg, Qt::Key_Escape);
}

TEST(ColorButton, EditedCustomColourIsStoredUnderTheRegKey)
{
    Isolated env;
    TColorBtn button;
    button.SetRegKey("Sheets");
    ui::ScriptedPolicy::Answer pick;
    pick.result = ui::mrOk;
    // Red 0x11, green 0x22 and blue 0x33 become 0x332211 as a TColor, blue in the highest byte.
    pick.act = [](QDialog* d) { static_cast<QColorDialog*>(d)->setCurrentColor(QColor(0x11, 0x22, 0x33)); };
    env.script.Queue(pick);

    TColPickDlg* dlg = button.DropDown();
    dlg->ColPick->ColBtns[20]->click(); // green, chosen and closed
    EXPECT_EQ(button.ActiveColor(), 0x00FF00u);
    dlg = button.DropDown();
    // A right press edits the custom colour through the queued colour dialog and leaves the
    // palette open, so Enter can still follow.
    QTest::mousePress(dlg->ColPick->CustColBtns[5], Qt::RightButton);
    EXPECT_EQ(dlg->ColPick->CustColBtns[5]->Color(), 0x332211u);
    QTest::keyClick(dlg, Qt::Key_Return);
    EXPECT_EQ(button.ActiveColor(), 0x00FF00u); // still the last colour chosen
    EXPECT_EQ(ReadRegText(os::RegRoot::CurrentUser, "Software\\Sheets", "ColorF"), QString("332211"));
    // Button 0 was not edited, yet its white is readable under the new key too.
    EXPECT_EQ(ReadRegText(os::RegRoot::CurrentUser, "Software\\Sheets", "ColorA"), QString("FFFFFF"));
    button.SetRegKey("");
    EXPECT_EQ(button.RegKey(), QString("Velt"));
}
