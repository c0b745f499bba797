// The application chooser offscreen, with scripted dialogs.
#include "platform/ui/DialogService.h"
#include "server/HookplaneSvrApps.h"
#include "server/chooser/HookplaneSvrAppsFrm.h"
#include "server/tests/ServerTestSupport.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

// Drives the application chooser with queued answers in place of a user, then checks the grid, the
// ini files and the path returned. The fixture lists three programs in a temporary tree and
// installs the scripted policy. Its tests queue the chooser's own answer first and then the
// answers for the dialogs opened from it, in the order those appear. The act of the first answer
// works on the open form, so what it sees is copied into locals there and compared after
// ChooseHpApp returns.
THookplaneSvrAppsFrm* Chooser(QDialog* d)
{
    return static_cast<THookplaneSvrAppsFrm*>(d);
}

class Apps : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Rows follow this order: row 0 is Alpha, row 1 Beta, row 2 Gamma, and programs has the
        // same indexes. The program files must exist, since entries whose program is missing are
        // not listed.
        for (const char* name : {"Alpha", "Beta", "Gamma"}) {
            programs << servertest::WriteRecorder(tree, QStringLiteral("p/") + name);
            servertest::WriteAppIni(tree, current + name + ".ini", programs.last(), {}, QStringLiteral("Full ") + name);
        }
    }

    // Shows the chooser with one scripted answer for it (after `act`) and those queued for its dialogs.
    QString Run(std::function<void(THookplaneSvrAppsFrm*)> act, int result)
    {
        ui::ScriptedPolicy::Answer a;
        a.result = result;
        // Captures act by value because the answer is moved into the queue and called later, from
        // within ChooseHpApp.
        a.act = [act](QDialog* d) { act(Chooser(d)); };
        script.Queue(std::move(a));
        return ChooseHpApp();
    }
    // An empty list still shows one blank row, so 1 does not prove that an application is listed.
    static int Rows(THookplaneSvrAppsFrm* f) { return f->StringGrid1->rowCount(); }

    // Members are built in the order declared: common needs the path of tree, and scoped refers to
    // script, which must outlive it.
    testsupport::TempTree tree;
    testsupport::EnvGuard common{"SHEETSMITH_COMMON_APPDATA_DIR", tree.file("common").toStdString()};
    const QString current = "common/Tarnwell/Hookplane/Apps/";
    QStringList programs;
    ui::ScriptedPolicy script;
    ui::ScopedDialogPolicy scoped{script};
};

TEST_F(Apps, ListsOneRowPerApplicationAndRunsTheCurrentOne)
{
    QStringList cells;
    int rows = 0;
    const QString picked = Run(
        [&](THookplaneSvrAppsFrm* f) {
            rows = Rows(f);
            for (int c = 0; c < 3; ++c)
                cells << f->StringGrid1->horizontalHeaderItem(c)->text();
            cells << f->StringGrid1->item(1, 0)->text() << f->Memo1->toPlainText();
            // Selected last: the OK result answers with the program of the row that is current
            // when the form closes, here programs[1].
            f->StringGrid1->setCurrentCell(1, 0);
        },
        ui::mrOk);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(cells, (QStringList{"Nazwa", "Opis", "Ścieżka", "Full Beta",
                                  QStringList{tree.file(current + "Alpha.ini"), tree.file(current + "Beta.ini"),
                                              tree.file(current + "Gamma.ini")}
                                      .join('\n')}));
    EXPECT_EQ(picked, programs[1]);
    EXPECT_EQ(script.ShownDialogs().first().formName, "HookplaneSvrAppsFrm");
}

TEST_F(Apps, CancelAndAnEmptyListPickNothing)
{
    EXPECT_EQ(Run([](THookplaneSvrAppsFrm*) {}, ui::mrCancel), QString());
    for (const char* name : {"Alpha", "Beta", "Gamma"})
        QFile::remove(tree.file(current + name + ".ini"));
    int rows = 0;
    EXPECT_EQ(Run([&](THookplaneSvrAppsFrm* f) { rows = Rows(f); }, ui::mrOk), QString());
    // The blank row is what OK was pressed on; it has no ini file, so the answer is empty just as
    // for cancel.
    EXPECT_EQ(rows, 1);
}

TEST_F(Apps, AddingAsksAgainForAnIdentifierThatIsNoFileName)
{
    // The short names x and y differ from the file names on purpose: the new entry must avoid
    // names taken as files.
    servertest::WriteAppIni(tree, current + "ToolA.ini", programs[0], "x");
    servertest::WriteAppIni(tree, current + "ToolA_.ini", programs[0], "y");
    const QString tool = servertest::WriteRecorder(tree, "p/ToolA");
    ui::ScriptedPolicy::Answer form;
    form.result = ui::mrCancel;
    int rows = 0;
    form.act = [&](QDialog* d) {
        // The whole add sequence runs inside this call and uses up the six answers queued after
        // the form's.
        Chooser(d)->MenuItemAddApp->trigger();
        rows = Rows(Chooser(d));
    };
    script.Queue(std::move(form));
    script.Queue(ui::mrOk, tool);         // the program
    script.Queue(ui::mrOk, "../x");       // refused: asked again
    script.Queue(ui::mrOk, "");           // refused
    script.Queue(ui::mrOk, "ToolA");      // the identifier
    script.Queue(ui::mrOk, "Tool A");     // full name
    script.Queue(ui::mrOk, "the tool");   // description
    EXPECT_EQ(ChooseHpApp(), QString());
    EXPECT_EQ(script.Pending(), 0);
    // Three from the fixture, the two written above and the new one, which shows that the grid was
    // filled again after adding.
    EXPECT_EQ(rows, 6);
    // ToolA and ToolA_ are taken, so two underscores are appended, and the short name written
    // follows the file name rather than the identifier typed.
    EXPECT_EQ(tree.read(current + "ToolA__.ini"),
              QByteArray("[App]\r\nshortname=ToolA__\r\nname=Tool A\r\ndesc=the tool\r\npath=") + tool.toUtf8() + "\r\n");
    EXPECT_FALSE(QFileInfo::exists(tree.file("common/Tarnwell/Hookplane/x.ini")));
    // Two refused identifiers and the accepted one make three prompts.
    int asked = 0;
    for (const auto& shown : script.ShownDialogs())
        asked += shown.text == "Podaj nazwę (identyfikator):";
    EXPECT_EQ(asked, 3);
}

TEST_F(Apps, CancellingAQueryWritesNothing)
{
    ui::ScriptedPolicy::Answer form;
    form.result = ui::mrCancel;
    form.act = [](QDialog* d) { Chooser(d)->MenuItemAddApp->trigger(); };
    script.Queue(std::move(form));
    script.Queue(ui::mrOk, programs[0]);
    script.Queue(ui::mrOk, "New");
    // Cancels at the full name, after program and identifier were already accepted; the file is
    // written only once the queries are through.
    script.Queue(ui::mrCancel);
    ChooseHpApp();
    EXPECT_EQ(hookplane::ListAppIniFiles().size(), 3);
}

TEST_F(Apps, DeletingOneOfThreeLeavesTwoRows)
{
    ui::ScriptedPolicy::Answer form;
    form.result = ui::mrCancel;
    int rows = 0;
    form.act = [&](QDialog* d) {
        // Deleting works on the current row, so it has to be set before the action is triggered.
        Chooser(d)->StringGrid1->setCurrentCell(1, 0);
        Chooser(d)->MenuItemDeleteApp->trigger();
        rows = Rows(Chooser(d));
    };
    script.Queue(std::move(form));
    script.Queue(ui::mrYes);
    ChooseHpApp();
    EXPECT_EQ(rows, 2);
    EXPECT_FALSE(QFileInfo::exists(tree.file(current + "Beta.ini")));
    // Index 0 is the chooser itself, 1 the confirmation, which names the application by its full
    // name.
    EXPECT_EQ(script.ShownDialogs()[1].text, "Czy na pewno chcesz usunąć z listy aplikację Full Beta ?");
}

TEST_F(Apps, BrowsingTakesAnyProgram)
{
    const QString other = servertest::WriteRecorder(tree, "elsewhere/prog");
    const QString text = tree.write("elsewhere/notes.txt", "text");
    ui::ScriptedPolicy::Answer form;
    // The form's own answer is cancel, so the path returned can come only from the second browse.
    form.result = ui::mrCancel;
    form.act = [](QDialog* d) {
        Chooser(d)->BitBtnBrowse->click(); // a file that is no program: not taken
        Chooser(d)->BitBtnBrowse->click();
    };
    script.Queue(std::move(form));
    script.Queue(ui::mrOk, text);
    script.Queue(ui::mrOk, other);
    EXPECT_EQ(ChooseHpApp(), other);
}

// Uses no fixture, so no scripted policy is in force and no answer is queued.
TEST(ChooserHost, TheInteractivePolicyOffscreenCountsAsCancelled)
{
    EXPECT_EQ(ChooseHpApp(), QString()); // returns at once: nobody could answer
}

} // namespace
