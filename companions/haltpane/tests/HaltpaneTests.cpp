// The command breaker: its window in process, and the program as the main program starts it.
#include "companions/haltpane/HaltpaneU.h"
#include "platform/os/TempFolder.h"
#include "platform/ui/DialogService.h"
#include "testdata/support/WriteFailure.h"
#include "testdata/support/TestSupport.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QToolButton>
#include <gtest/gtest.h>
#include <utility>

namespace {

// Tests that run the form in process and tests that start the program use the same file names,
// since both resolve them in the private temp folder.
class Haltpane : public ::testing::Test {
protected:
    QString Temp(const QString& name) const { return os::PrivateTempDir() + name; }
    void Write(const QString& name, const QByteArray& bytes) const
    {
        QFile f(Temp(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray Read(const QString& name) const
    {
        QFile f(Temp(name));
        // The marker tells a missing file from an empty one, which reads as no bytes.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }

    // Runs the program to its end; answers its exit code (-1: still running after the time).
    int RunProgram(const QStringList& args, QByteArray* err = nullptr) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A short tick lets the program notice its files well within the time limit, instead of
        // after the default 3000 ms.
        env.insert("HALTPANE_TICK_MS", "100");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(HALTPANE_EXE, args);
        // The negative answers cannot be mistaken for the program's own codes: -3 means it did not
        // start, -2 that it crashed and -1 that it had to be killed.
        if (!p.waitForStarted(10000))
            return -3;
        const bool ended = p.waitForFinished(20000);
        if (err)
            *err = p.readAllStandardError();
        if (!ended) {
            p.kill();
            p.waitForFinished(5000);
            return -1;
        }
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    }

    testsupport::TempTree tree;
    // In order: window title, button caption, busy file, result file. Appending one more argument,
    // whatever its text, switches on hook mode.
    const QStringList args{"Trwa kreślenie siatki", "Przerwij", "op.tmp", "brk.tmp"};
};

TEST_F(Haltpane, ButtonWritesTheMarkOnlyWhenTheResultFileIsMissing)
{
    // Only the existence of the busy file counts, not its content.
    Write("op.tmp", ".\r\n");
    {
        THaltpaneFrm form(args);
        form.show();
        EXPECT_EQ(form.windowTitle(), "Trwa kreślenie siatki");
        EXPECT_EQ(form.CancelBtn->text(), "Przerwij");
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // Both rectangles use Qt's inclusive corners, so they can be compared without the + 1 that
        // the move needs.
        EXPECT_EQ(form.frameGeometry().bottomRight(), area.bottomRight());
        EXPECT_TRUE(form.Timer1->isActive());
        form.CancelBtn->click();
        EXPECT_FALSE(form.isVisible());
    }
    EXPECT_EQ(Read("brk.tmp"), "#\r\n");

    // With the file already there the button must skip its mark, and a plain close writes nothing
    // either, so the text has to survive.
    Write("brk.tmp", "written by another party\r\n");
    THaltpaneFrm form(args);
    form.show();
    form.CancelBtn->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(Read("brk.tmp"), "written by another party\r\n");
}

TEST_F(Haltpane, HookModeWritesMinusOneOnCloseReplacingTheFile)
{
    Write("op.tmp", ".\r\n");
    for (bool press : {true, false}) {
        // The earlier mark makes the button skip its own write, so the -1 can only come from the
        // close, and it also proves that the file is replaced.
        Write("brk.tmp", "#\r\n");
        THaltpaneFrm form(QStringList(args) << "X");
        form.show();
        EXPECT_TRUE(form.HookMode());
        if (press)
            form.CancelBtn->click();
        else
            form.Timer1Timer(); // the result file exists: closes
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(Read("brk.tmp"), "-1\r\n") << press;
    }
}

TEST_F(Haltpane, AResultFileThatCannotBeWrittenIsReported)
{
    Write("op.tmp", ".\r\n");
    // The button writes the break mark; in hook mode the close writes its value as well.
    for (const auto& [hook, writes] : {std::pair{false, 1}, std::pair{true, 2}}) {
        SCOPED_TRACE(hook);
        ui::ScriptedPolicy dialogs;
        const ui::ScopedDialogPolicy scoped(dialogs);
        // The button tries to write only when the file is missing, so each round starts without
        // it.
        QFile::remove(Temp("brk.tmp"));
        {
            THaltpaneFrm form(hook ? QStringList(args) << "X" : args);
            form.show();
            // Created after show() and kept through the click, so it covers both the button's
            // write and the one made by the close that follows.
            const WriteFailureGuard full(1);
            form.CancelBtn->click();
            EXPECT_FALSE(form.isVisible());
        }
        // In plain mode only the mark fails. In hook mode the failed mark leaves no file, the
        // window closes all the same, and writing -1 fails too: two messages.
        ASSERT_EQ(dialogs.ShownDialogs().size(), writes);
        for (const ui::ScriptedPolicy::Shown& shown : dialogs.ShownDialogs()) {
            EXPECT_TRUE(shown.text.startsWith("Cannot write the file " + Temp("brk.tmp"))) << shown.text.toStdString();
            EXPECT_EQ(shown.type, ui::MsgDlgType::Error);
        }
    }
}

TEST_F(Haltpane, ProgramWithoutItsArgumentsSaysSoAndEndsWithTwo)
{
    QByteArray err;
    // Three arguments are one short of the four that are needed, so the program reports it and
    // ends with 2 without creating the busy file.
    EXPECT_EQ(RunProgram({"a", "b", "op.tmp"}, &err), 2);
    EXPECT_TRUE(err.contains("Host app required!")) << err.toStdString();
    EXPECT_EQ(Read("op.tmp"), "<none>");
}

TEST_F(Haltpane, ProgramClosesAtTheFirstTickWithoutBusyFileAndWritesNothing)
{
    // No busy file was written, so the first tick closes the window; without the fifth argument
    // the close leaves no result.
    EXPECT_EQ(RunProgram(args), 0);
    EXPECT_EQ(Read("brk.tmp"), "<none>");
}

TEST_F(Haltpane, ProgramClosesWhenTheResultFileAppears)
{
    Write("op.tmp", ".\r\n");
    // RunProgram would block until the end, but here the result file has to appear while the
    // program is running.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HALTPANE_TICK_MS", "100");
    p.setProcessEnvironment(env);
    p.start(HALTPANE_EXE, args);
    ASSERT_TRUE(p.waitForStarted(10000));
    // At 100 ms a tick, about ten checks pass in this second.
    EXPECT_FALSE(p.waitForFinished(1000)); // the busy file is there: it stays
    Write("brk.tmp", "#\r\n");
    EXPECT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0);
    // The window only reacts to the file; in plain mode closing leaves its content alone.
    EXPECT_EQ(Read("brk.tmp"), "#\r\n");
}

TEST_F(Haltpane, ProgramInHookModeWritesMinusOneWhenTheBusyFileIsGone)
{
    // The missing busy file ends the program at its first tick, and the fifth argument makes that
    // close write the value without any click.
    EXPECT_EQ(RunProgram(QStringList(args) << "X"), 0);
    EXPECT_EQ(Read("brk.tmp"), "-1\r\n");
}

} // namespace
