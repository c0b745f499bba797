/*
 * Covers three jobs: splitting a command text into arguments and an output file, finding a tool's
 * path, and running a program until it ends, times out or is cancelled. The run tests write small
 * shell scripts into a temporary tree and start them from a whole command text or from a path with
 * an argument list. What happened is then read from the RunResult and from files the scripts or
 * the redirections left in the tree.
 */
#include "platform/os/ProcessRunner.h"
#include "testdata/support/TestSupport.h"

#include <QFile>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>

using testsupport::EnvGuard;
using testsupport::TempTree;

namespace {

QString Executable(const TempTree& tree, const QString& relative, const QByteArray& script)
{
    // Mode 0755 gives the script the execute bit, without which FindTool passes a file over, as
    // "tools/notexecutable" shows below.
    const QString path = tree.write(relative, script);
    ::chmod(QFile::encodeName(path).constData(), 0755);
    return path;
}

} // namespace

TEST(SplitCommandLine, FollowsTheWindowsRules)
{
    // With batch set, "%%" becomes "%"; without it, both signs stay. Backslashes before a quote
    // count in pairs: four give two and the quote opens a quoted part, three give one and a
    // literal quote. The program name follows a simpler rule, so in "C:\tools\" the last backslash
    // is kept and the quote closes the name.
    struct Row {
        const char* text;
        bool batch;
        QStringList args;
        const char* out;
    } rows[] = {
        {R"("/opt/x y/listgeo.exe" "/maps/a b.tif" > "/tmp/out 1")", true,
         {"/opt/x y/listgeo.exe", "/maps/a b.tif"}, "/tmp/out 1"},
        {R"(prog a>out.txt)", false, {"prog", "a"}, "out.txt"},
        {R"(prog "a>b" c)", false, {"prog", "a>b", "c"}, ""},
        {R"(prog "" x)", false, {"prog", "", "x"}, ""},
        {R"(prog "a""b" c)", false, {"prog", "a\"b", "c"}, ""},
        {R"(prog a\\\\"b c" d)", false, {"prog", "a\\\\b c", "d"}, ""},
        {R"(prog a\\\"b c)", false, {"prog", "a\\\"b", "c"}, ""},
        {R"(prog C:\maps\a.tif "C:\maps\")", false, {"prog", "C:\\maps\\a.tif", "C:\\maps\""}, ""},
        {R"("C:\tools\" rest)", false, {"C:\\tools\\", "rest"}, ""},
        {"prog\t50%% 100%%", true, {"prog", "50%", "100%"}, ""},
        {"prog 50%% %PATH%", false, {"prog", "50%%", "%PATH%"}, ""},
        {"prog a & del x | y ; z", true, {"prog", "a", "&", "del", "x", "|", "y", ";", "z"}, ""},
        {"  ", false, {}, ""},
    };
    for (const Row& r : rows) {
        const os::CommandLine cl = os::SplitCommandLine(r.text, r.batch);
        EXPECT_EQ(cl.args, r.args) << r.text;
        EXPECT_EQ(cl.stdoutFile, QString(r.out)) << r.text;
    }
}

TEST(FindTool, BesideTheProgramThenTheToolFolderThenPath)
{
    TempTree tree;
    Executable(tree, "tools/sstool", "#!/bin/sh\n");
    Executable(tree, "path/sstool", "#!/bin/sh\n");
    Executable(tree, "path/onlyonpath", "#!/bin/sh\n");
    tree.write("tools/notexecutable", "x");
    EnvGuard path("PATH", (tree.file("path") + ":/usr/bin:/bin").toStdString());
    os::SetToolFolder(tree.file("tools"));
    EXPECT_EQ(os::FindTool("sstool"), tree.file("tools/sstool"));
    EXPECT_EQ(os::FindTool("sstool.exe"), tree.file("tools/sstool"));
    EXPECT_EQ(os::FindTool("onlyonpath"), tree.file("path/onlyonpath"));
    EXPECT_EQ(os::FindTool("notexecutable"), QString());
    // The tool folder is set outside any object of this test and would outlive it. Clearing it
    // also uncovers the copy in PATH that it had hidden.
    os::SetToolFolder(QString());
    EXPECT_EQ(os::FindTool("sstool"), tree.file("path/sstool"));
}

TEST(RunProcess, ArgumentsReachTheProgramUntouchedAndOutputGoesToFiles)
{
    TempTree tree;
    // The brackets show where each argument ends, so "[a b]" proves that the blank did not split
    // it. Exit code 3 must come back as the result of a finished run, not as a failure to run.
    const QString tool = Executable(tree, "bin/report",
                                    "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done\necho problem >&2\nexit 3\n");
    const QString work = tree.file("work");
    tree.write("work/.keep", "");
    os::RunOptions options;
    options.workDir = work;
    options.stderrFile = tree.file("err.txt");
    const os::RunResult r = os::RunCommandText(
        QString("\"%1\" \"a b\" \"$(touch pwned)\" ;touch pwned2 > out.txt").arg(tool), true, options);
    ASSERT_TRUE(r.Finished()) << r.error.toStdString();
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(tree.read("work/out.txt"), QByteArray("[a b]\n[$(touch pwned)]\n[;touch]\n[pwned2]\n"))
        << "the redirection is relative to the working folder";
    EXPECT_EQ(tree.read("err.txt"), QByteArray("problem\n"));
    // A shell given this text would have run touch in the working folder, so that is where both
    // names are looked for.
    EXPECT_FALSE(QFile::exists(tree.file("work/pwned")));
    EXPECT_FALSE(QFile::exists(tree.file("work/pwned2")));
}

TEST(RunProcess, MissingToolFailsAtOnce)
{
    TempTree tree;
    EXPECT_EQ(os::RunCommandText("sheetsmith-no-such-tool a b", false).outcome, os::RunResult::Outcome::NotFound);
    EXPECT_EQ(os::RunCommandText("\"/no/such/folder/listgeo-missing.exe\" x", true).outcome,
              os::RunResult::Outcome::NotFound);
    // The file exists and is executable but its interpreter does not exist, so the failure comes
    // from the start itself. No particular outcome is required, only an unfinished run with an
    // error text.
    const QString broken = Executable(tree, "bin/broken", "#!/no/such/interpreter\n");
    const os::RunResult r = os::RunProcess(broken, {});
    EXPECT_FALSE(r.Finished());
    EXPECT_FALSE(r.error.isEmpty());
}

TEST(RunProcess, TheWaitIsBounded)
{
    TempTree tree;
    const QString tool = Executable(tree, "bin/hang", "#!/bin/sh\nsleep 30\n");
    os::RunOptions options;
    options.timeoutMs = 200;
    const os::RunResult r = os::RunProcess(tool, {}, options);
    EXPECT_EQ(r.outcome, os::RunResult::Outcome::TimedOut);
}

TEST(RunProcess, AProgramLeftRunningAtTheTimeOutGoesOn)
{
    TempTree tree;
    // The loop also ends when the folder is gone, so a script whose "go" never comes does not run
    // for good.
    const QString tool = Executable(tree, "bin/waits",
                                    "#!/bin/sh\nwhile [ ! -e \"$1/go\" ] && [ -d \"$1\" ]; do sleep 0.02; done\n: > \"$1/finished\"\n");
    os::RunOptions options;
    options.timeoutMs = 200;
    options.leaveRunningAtTimeOut = true;
    const os::RunResult r = os::RunProcess(tool, {tree.path()}, options);
    EXPECT_EQ(r.outcome, os::RunResult::Outcome::TimedOut);
    EXPECT_FALSE(r.cancelled);
    // Written only after RunProcess has returned, so "finished" can come only from a program that
    // outlived the time-out.
    tree.write("go", "");
    for (int i = 0; i < 3000 && !QFile::exists(tree.file("finished")); ++i)
        QThread::msleep(10);
    EXPECT_TRUE(QFile::exists(tree.file("finished")));
}

TEST(RunProcess, TheCancelHookStopsTheProgram)
{
    TempTree tree;
    const QString tool = Executable(tree, "bin/hang", "#!/bin/sh\nsleep 30\n");
    os::RunOptions options;
    int polls = 0;
    // Gives false at polls 1 to 3 and true at the 4th, so the hook has to be asked repeatedly
    // during the run. A cancelled run shares the TimedOut outcome and is told apart by its
    // cancelled flag.
    options.cancelled = [&polls] { return ++polls > 3; };
    const os::RunResult r = os::RunProcess(tool, {}, options);
    EXPECT_EQ(r.outcome, os::RunResult::Outcome::TimedOut);
    EXPECT_TRUE(r.cancelled);
    EXPECT_GT(polls, 3);
}
