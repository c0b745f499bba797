// The settings window: which pages it keeps, the support line, the preferred order stored while the
// running link keeps its own, Cancel after a change, and the page that TurboCAD shares with CorelDRAW.
#include "cadlink/CadSettings.h"
#include "cadlink/CadLinkStateSetup.h"
#include "cadlink/tests/LinkTestSupport.h"
#include "cadlink/windows/Hookplanecpl.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

using namespace linktest;

namespace {

// The key of the platform-wide values, such as the preferred order; a platform's own values lie in
// subkeys such as ACAD or ICAD.
const QString kWide = QStringLiteral("SOFTWARE\\Velt\\Hookplane");

// Pages are named by object name, which does not change with the language as a tab's title may.
QStringList PageNames(const THookplanecplFrm& form)
{
    QStringList names;
    for (int i = 0; i < form.PageControl1->count(); ++i)
        names << form.PageControl1->widget(i)->objectName();
    return names;
}

// Opens the settings as the program does and lets a test work the form's controls while it is up.
// The registry and the dialogs shown afterwards tell what the form did.
class SettingsWindow : public LinkTest {
protected:
    // Shows the window through ShowCadSettingsWindow; `act` runs inside it, then `result` closes it.
    void Show(bool otherSheets, int result, std::function<void(THookplanecplFrm&)> act)
    {
        // The cast relies on the settings form being the next dialog shown, so nothing else may be
        // waiting in the queue.
        boxes.Queue(ui::ScriptedPolicy::Answer{result, {}, [act](QDialog* form) { act(*static_cast<THookplanecplFrm*>(form)); }});
        ShowCadSettingsWindow(otherSheets);
    }
    QStringList Messages() const
    {
        QStringList texts;
        // Whatever is not the settings form itself counts as a message to the user.
        for (const auto& shown : boxes.ShownDialogs())
            if (shown.formName != QLatin1String("HookplanecplFrm"))
                texts << shown.text;
        return texts;
    }
    // A value that was never written reads as an empty text, which is how the tests tell "not
    // stored" from a stored "0".
    static QString Reg(const QString& key, const char* name) { return ReadRegText(HKEY_CURRENT_USER, key, QLatin1String(name)); }

    ui::ScriptedPolicy boxes;
    ui::ScopedDialogPolicy scoped{boxes};
};

// Checks which pages are left, and which is in front, for a platform, its version and the enabled
// platforms.
TEST_F(SettingsWindow, PagesByPlatform)
{
    struct Row {
        int32_t type, version;
        bool others;
        std::initializer_list<int32_t> enabled;
        QStringList pages;
        QString active;
    };
    // The version picks between pages of one platform: cadUstn8 with 201 keeps TabSheetUSTNXM,
    // with 0 TabSheetUSTN. With `others` set, the enabled platforms bring their pages too, so {2,
    // 41} gives both USTN pages and TabSheetDCAD. The unknown type 99 is left with the main page.
    const Row rows[] = {
        {cadAcad, 0, false, {2, 1, 12, 21}, {"TabSheetMain", "TabSheetACAD"}, "TabSheetACAD"},
        {cadUstn8, 201, false, {2}, {"TabSheetMain", "TabSheetUSTNXM"}, "TabSheetUSTNXM"},
        {cadUstn8, 0, false, {2}, {"TabSheetMain", "TabSheetUSTN"}, "TabSheetUSTN"},
        {cadCorel, 0, false, {60}, {"TabSheetMain", "TabSheetTCAD"}, "TabSheetTCAD"},
        {cadNone, 0, true, {12, 21, 60}, {"TabSheetMain", "TabSheetACAD", "TabSheetICAD", "TabSheetTCAD"}, "TabSheetMain"},
        {cadDesign, 0, true, {2, 41}, {"TabSheetMain", "TabSheetUSTN", "TabSheetUSTNXM", "TabSheetDCAD"}, "TabSheetDCAD"},
        {99, 0, false, {}, {"TabSheetMain"}, "TabSheetMain"},
    };
    for (const Row& r : rows) {
        BuildEnabledPlatforms(r.enabled);
        // A new form for each row, so pages taken out for one platform are not missing for the
        // next.
        THookplanecplFrm form;
        form.ShowSheetByCAD(r.type, r.version, r.others);
        EXPECT_EQ(PageNames(form), r.pages) << r.type << " " << r.version;
        EXPECT_EQ(form.PageControl1->currentWidget()->objectName(), r.active) << r.type;
    }
}

// Checks the line of state values that the form shows for support.
TEST_F(SettingsWindow, SupportLineShowsTheStateBeforeLoading)
{
    CadLinkState& s = CadLinkStateForSetup();
    s.platform.CadType = cadAcad;
    s.platform.CadVersion = 0;
    s.settings.useaxauto = true;
    s.connection.ServerSuppliedApp = false;
    s.settings.hpUseVbaMacro = s.settings.hpPreferVbaMacro = s.settings.icadUseDXF = true;
    QString line;
    // Starts as true, so the check below fails if the script never ran.
    bool okEnabled = true;
    Show(false, ui::mrCancel, [&](THookplanecplFrm& f) {
        line = f.LabelModeInfo->text();
        okEnabled = f.BitBtn1->isEnabled();
    });
    // The line begins with type 12 and version 0. Of the five flags that follow, the one 0 is
    // ServerSuppliedApp, the only one set to false above.
    EXPECT_EQ(line, QStringLiteral("( 12,0,1,0,1,1,1 )"));
    EXPECT_FALSE(okEnabled) << "OK stays disabled until a change";
}

// Moves the first preferred platform down by one and accepts. The new order must reach the
// registry, while the order in memory stays as it was.
TEST_F(SettingsWindow, MovedPlatformIsStoredWhileTheRunKeepsItsOrder)
{
    CadLinkState& s = CadLinkStateForSetup();
    s.platform.CadType = cadAcad;
    LoadCadSettings();
    // A copy, not a reference: it has to show the order from before the window even if the window
    // changes the state.
    const std::array<int32_t, 8> running = s.settings.PreferredPlatforms;
    Show(false, ui::mrOk, [](THookplanecplFrm& f) {
        f.ListBoxCads->setCurrentRow(0);
        EXPECT_FALSE(f.ButtonPrefCADup->isEnabled());
        EXPECT_TRUE(f.ButtonPrefCADdown->isEnabled());
        f.ButtonPrefCADdown->click();
        // The selection moves along with the platform, so pressing the button again would move the
        // same one further.
        EXPECT_EQ(f.ListBoxCads->currentRow(), 1);
        EXPECT_TRUE(f.BitBtn1->isEnabled());
    });
    QStringList stored;
    for (int n = 1; n <= 8; ++n)
        stored << Reg(kWide, QStringLiteral("hpPlatform%1").arg(n).toLatin1().constData());
    QStringList expected;
    std::array<int32_t, 8> moved = running;
    // Moving row 0 down once is the same as swapping the first two codes; the other six keep their
    // places.
    std::swap(moved[0], moved[1]);
    for (int32_t c : moved)
        expected << QString::number(c);
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(s.settings.PreferredPlatforms, running) << "the running link keeps its order until the next start";
    EXPECT_EQ(s.platform.CadType, cadAcad);
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].startsWith(QStringLiteral("Zmiany w konfiguracji będą uwzględnione"))) << Std(Messages()[0]);
    // Only platform 12's subkey was written besides the platform-wide values.
    EXPECT_EQ(Reg(kWide + QStringLiteral("\\ACAD"), "hplock"), QStringLiteral("0"));
    EXPECT_TRUE(Reg(kWide + QStringLiteral("\\ICAD"), "hplock").isEmpty());
}

// The form has noted a change, yet Cancel must neither store it nor tell the user that changes
// take effect later.
TEST_F(SettingsWindow, CancelAfterAChangeWritesNothingAndSaysNothing)
{
    CadLinkStateForSetup().platform.CadType = cadAcad;
    Show(false, ui::mrCancel, [](THookplanecplFrm& f) {
        // click() acts like the user and sends the clicked signal, which setChecked() would not
        // do.
        f.findChild<QCheckBox*>(QStringLiteral("CheckBoxACADhpLock"))->click();
        EXPECT_TRUE(f.ConfigIsChanged);
    });
    EXPECT_TRUE(Messages().isEmpty()) << Std(Messages().join(QLatin1Char(10)));
    EXPECT_TRUE(Reg(kWide + QStringLiteral("\\ACAD"), "hplock").isEmpty());
}

// CorelDRAW has no page of its own and is shown on TurboCAD's, so the test makes sure that the
// values come from the CORD key.
TEST_F(SettingsWindow, CorelDrawReadsAndWritesItsOwnKey)
{
    ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, kWide + QStringLiteral("\\CORD"), QStringLiteral("hplock"), QStringLiteral("1")));
    CadLinkStateForSetup().platform.CadType = cadCorel;
    bool shownLocked = false;
    Show(false, ui::mrOk, [&](THookplanecplFrm& f) {
        auto* lock = f.findChild<QCheckBox*>(QStringLiteral("CheckBoxTCADhpLock"));
        shownLocked = lock->isChecked();
        // Takes the stored 1 to 0. After OK both CORD and TCAD hold 0, so accepting the shared
        // page writes both keys.
        lock->click();
    });
    EXPECT_TRUE(shownLocked) << "opened for CorelDRAW the page shows CorelDRAW's values";
    EXPECT_EQ(Reg(kWide + QStringLiteral("\\CORD"), "hplock"), QStringLiteral("0"));
    EXPECT_EQ(Reg(kWide + QStringLiteral("\\TCAD"), "hplock"), QStringLiteral("0"));
}

// Changes a check box and a text on the IntelliCAD page and expects both in the registry after OK.
TEST_F(SettingsWindow, OptionsRoundTripThroughTheRegistry)
{
    CadLinkStateForSetup().platform.CadType = cadIcad;
    Show(false, ui::mrOk, [](THookplanecplFrm& f) {
        f.findChild<QCheckBox*>(QStringLiteral("CheckBoxIcadOnlyTFW"))->click();
        auto* edit = f.findChild<QLineEdit*>(QStringLiteral("EdithpIcadClassString"));
        edit->setText(QStringLiteral("Other.Application"));
        // QLineEdit sends no textEdited for a text set by code, so OptionClick is called here by
        // hand.
        f.OptionClick();
    });
    const QString icad = kWide + QStringLiteral("\\ICAD");
    EXPECT_EQ(Reg(icad, "icadOnlyTFW"), QStringLiteral("1"));
    EXPECT_EQ(Reg(icad, "hpIcadClassString"), QStringLiteral("Other.Application"));
}

TEST_F(SettingsWindow, NeverShownInBatchMode)
{
    CadLinkStateForSetup().platform.BatchMode = true;
    // Called directly and not through Show, which would leave an answer waiting for a window that
    // never opens.
    ShowCadSettingsWindow(true);
    EXPECT_TRUE(boxes.ShownDialogs().isEmpty());
}

} // namespace
