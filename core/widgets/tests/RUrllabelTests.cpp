/*
 * Checks how a link label builds its address and what a click does with it. Type, custom prefix
 * and URL are combined into the target, and the click hands that target to an opener: either a
 * recording function put in its place or a script that poses as xdg-open on PATH. A failure comes
 * back as a message, which the scripted dialog policy catches, so its answer must be queued before
 * the click. The opener and the environment variables belong to the whole process, and guard
 * objects put them back.
 */
#include "core/LAMWcommon.h"
#include "core/widgets/RUrllabel.h"

#include "platform/ui/DialogService.h"
#include "testdata/support/TestSupport.h"

#include <QEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Replaces the process-wide opener while it lives and records each target it is given. The
// installed function holds a pointer to this object, so a copy would not take over the recording.
struct OpenRecorder {
    QStringList opened;
    bool opens = true;
    // Declared last, so that the list and the answer exist before the function that uses them is
    // installed. The previous opener is kept for the destructor.
    WebAddressOpener old = SetWebAddressOpener([this](const QString& t) {
        opened << t;
        return opens;
    });
    ~OpenRecorder() { SetWebAddressOpener(old); }
};

} // namespace

TEST(UrlLabel, ClickOpensOnlyWebAndMailTargets)
{
    OpenRecorder rec;
    TRUrllabel label;
    label.resize(100, 20);
    struct Row {
        TUrlType type;
        const char* custom;
        const char* url;
        const char* target;
        // A scheme already present is kept, in capitals too, and a missing one is added for Http
        // and Ftp. Custom puts its prefix before the URL as it stands, so whether the click opens
        // it depends on the finished target.
        bool opened;
    } rows[] = {
        {TUrlType::Http, "", "example.org/a", "http://example.org/a", true},
        {TUrlType::Http, "", "https://www.example.org", "https://www.example.org", true},
        {TUrlType::Http, "", "HTTP://example.org/a", "HTTP://example.org/a", true},
        {TUrlType::Ftp, "", "ftp://files.example.org", "ftp://files.example.org", true},
        {TUrlType::Ftp, "", "files.example.org", "ftp://files.example.org", true},
        {TUrlType::Mail, "", "maps@example.org", "mailto:maps@example.org?Subject=", true},
        {TUrlType::Custom, "", "https://example.org", "https://example.org", true},
        {TUrlType::Custom, "file://", "/etc/passwd", "file:///etc/passwd", false},
        {TUrlType::Custom, "", "/usr/bin/xterm", "/usr/bin/xterm", false},
        {TUrlType::Custom, "javascript:", "alert(1)", "javascript:alert(1)", false},
    };
    for (const Row& r : rows) {
        // The recorder serves all the rows, so the targets of the row before must go.
        rec.opened.clear();
        label.UrlType = r.type;
        label.CustomUrlType = r.custom;
        label.SetURL(r.url);
        EXPECT_EQ(label.Target(), QString(r.target));
        QTest::mouseClick(&label, Qt::LeftButton);
        EXPECT_EQ(rec.opened, r.opened ? QStringList{r.target} : QStringList{}) << r.target;
    }
}

TEST(UrlLabel, AnAddressNothingOpensIsTold)
{
    OpenRecorder rec;
    rec.opens = false;
    ui::ScriptedPolicy script;
    ui::ScopedDialogPolicy scoped(script);
    script.Queue(ui::mrOk);
    TRUrllabel label;
    label.resize(100, 20);
    label.SetURL("https://www.example.org/pomoc");
    QTest::mouseClick(&label, Qt::LeftButton);
    ASSERT_EQ(script.ShownDialogs().size(), 1);
    EXPECT_TRUE(script.ShownDialogs()[0].text.contains("https://www.example.org/pomoc")) << script.ShownDialogs()[0].text.toStdString();
    // The opener was asked once, and its refusal is not followed by a second try.
    EXPECT_EQ(rec.opened, QStringList{"https://www.example.org/pomoc"});
}

// The system's opener (an xdg-open first on PATH) is judged by how it ends: an address it could not hand
// to anything is told; one it opened, or still holds after the bound (a browser in its foreground), is not.
TEST(UrlLabel, TheOpenersFailureIsTold)
{
    testsupport::TempTree tree;
    // The script appends the address it was given and ends with the code in OPENER_EXIT. With
    // "wait" it stays until the file "go" appears or the folder is gone, so it cannot linger after
    // the test's tree is removed.
    const QString opener = tree.write(QStringLiteral("bin/xdg-open"),
                                      "#!/bin/sh\n"
                                      "printf '%s\\n' \"$1\" >> \"$SHEETSMITH_TEST_OUT/asked\"\n"
                                      "if [ \"$OPENER_EXIT\" = wait ]; then\n"
                                      "  while [ ! -e \"$SHEETSMITH_TEST_OUT/go\" ] && [ -d \"$SHEETSMITH_TEST_OUT\" ]; do sleep 0.05; done\n"
                                      "  : > \"$SHEETSMITH_TEST_OUT/finished\"; exit 0\n"
                                      "fi\n"
                                      "exit \"$OPENER_EXIT\"\n");
    ASSERT_EQ(::chmod(QFile::encodeName(opener).constData(), 0755), 0);
    // The script's folder comes first and hides a real xdg-open. The rest of PATH must stay,
    // because the script calls sleep.
    testsupport::EnvGuard path("PATH", (tree.file(QStringLiteral("bin")) + u':' + qEnvironmentVariable("PATH")).toStdString());
    testsupport::EnvGuard out("SHEETSMITH_TEST_OUT", tree.path().toStdString());
    const QString address = QStringLiteral("https://www.example.org/pomoc-techniczna");
    struct Row {
        const char* exit;
        bool told;
    } rows[] = {{"0", false}, {"3", true}, {"4", true}, {"1", true}, {"wait", false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.exit);
        testsupport::EnvGuard exit("OPENER_EXIT", std::string(r.exit));
        // The script appends, so without this the comparison below would also see the addresses of
        // earlier rows.
        QFile::remove(tree.file(QStringLiteral("asked")));
        ui::ScriptedPolicy script;
        ui::ScopedDialogPolicy scoped(script);
        script.Queue(ui::mrOk);
        TRUrllabel label;
        label.resize(100, 20);
        label.SetURL(address);
        QTest::mouseClick(&label, Qt::LeftButton);
        // Exactly one line means one call. The waiting script writes it before its loop, so it is
        // there although the script still runs.
        EXPECT_EQ(tree.read(QStringLiteral("asked")), (address + u'\n').toUtf8());
        if (r.told) {
            ASSERT_EQ(script.ShownDialogs().size(), 1);
            EXPECT_EQ(script.ShownDialogs()[0].text,
                      QStringLiteral("Nie można otworzyć adresu %1: w systemie brak programu, który go otwiera.").arg(address));
        } else {
            EXPECT_TRUE(script.ShownDialogs().empty());
        }
    }
    // The opener that outlived the bound was left to run: it ends by itself once let go.
    tree.write(QStringLiteral("go"), "");
    // Waits up to 20 seconds (2000 times 10 ms) but stops as soon as the file appears.
    for (int i = 0; i < 2000 && !QFileInfo::exists(tree.file(QStringLiteral("finished"))); ++i)
        QThread::msleep(10);
    EXPECT_TRUE(QFileInfo::exists(tree.file(QStringLiteral("finished"))));
}

TEST(UrlLabel, SubjectOnlyForMailAndColoursUnderTheMouse)
{
    TRUrllabel label;
    // The label does not start as a mail label, so the subject is dropped, not stored for later.
    label.SetMailSubject("ignored");
    EXPECT_TRUE(label.MailSubject().isEmpty());
    label.UrlType = TUrlType::Mail;
    label.SetURL("a@b.pl");
    label.SetMailSubject("Sheets");
    EXPECT_EQ(label.Target(), QString("mailto:a@b.pl?Subject=Sheets"));

    QPalette p = label.palette();
    // A colour the label does not use itself shows whether leaving restores the old colour or sets
    // a fixed one.
    p.setColor(QPalette::WindowText, Qt::green);
    label.setPalette(p);
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&label, &enter);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(Qt::red));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&label, &leave);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(Qt::blue)); // blue, not the green it had
}
