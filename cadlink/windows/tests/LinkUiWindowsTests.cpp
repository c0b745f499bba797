// The link's boxes and queries as windows of the dialog service: the kind, the buttons, the caption
// and the position reach it unchanged, and its answers come back.
#include "cadlink/CadLinkUi.h"
#include "cadlink/windows/LinkUiWindows.h"

#include "platform/ui/DialogService.h"

#include <gtest/gtest.h>

namespace {

TEST(LinkUiWindows, BoxesAndQueriesGoThroughTheDialogService)
{
    ui::ScriptedPolicy dialogs;
    ui::ScopedDialogPolicy use(dialogs);
    const auto before = SetCadLinkUi(std::make_shared<LinkUiWindows>());
    dialogs.Queue(ui::mrYes);
    dialogs.Queue(ui::mrAbort);
    dialogs.Queue(ui::mrOk, QStringLiteral("plan_2"));
    dialogs.Queue(ui::mrCancel);

    EXPECT_EQ(linkui::MessageDlgPos(QStringLiteral("Pobrać moduł?"), linkui::MsgDlgType::Warning,
                                    linkui::mbYes | linkui::mbNo, 100, 100),
              linkui::mrYes);
    EXPECT_EQ(linkui::MessageDlg(QStringLiteral("Nie mogę zastąpić"), linkui::MsgDlgType::Error,
                                 linkui::mbYes | linkui::mbNo | linkui::mbAbort, QStringLiteral("Raster")),
              linkui::mrAbort);
    QString name = QStringLiteral("plan_");
    EXPECT_TRUE(linkui::InputQuery(QStringLiteral("Zapisuję raster"), QStringLiteral("Wpisz nową nazwę:"), name));
    EXPECT_EQ(name, QStringLiteral("plan_2"));
    EXPECT_FALSE(linkui::InputQuery(QStringLiteral("Zapisuję raster"), QStringLiteral("Wpisz nową nazwę:"), name));
    EXPECT_EQ(name, QStringLiteral("plan_2"));

    const QList<ui::ScriptedPolicy::Shown> shown = dialogs.ShownDialogs();
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[0].type, ui::MsgDlgType::Warning);
    EXPECT_EQ(shown[0].buttons, ui::mbYes | ui::mbNo);
    EXPECT_EQ(shown[0].position, QPoint(100, 100));
    EXPECT_EQ(shown[1].type, ui::MsgDlgType::Error);
    EXPECT_EQ(shown[1].buttons, ui::mbYes | ui::mbNo | ui::mbAbort);
    EXPECT_EQ(shown[1].caption, QStringLiteral("Raster"));
    EXPECT_EQ(shown[1].position, QPoint(-1, -1));
    EXPECT_EQ(shown[2].kind, ui::DialogKind::Input);
    EXPECT_EQ(shown[2].text, QStringLiteral("Wpisz nową nazwę:"));
    SetCadLinkUi(before);
}

} // namespace
