#include "core/LAMWcommon.h"
#include "core/widgets/RUrllabel.h"

#include "platform/ui/DialogService.h"

#include <QEnterEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct OpenRecorder {
    QStringList opened;
    bool opens = true;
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
    EXPECT_EQ(rec.opened, QStringList{"https://www.example.org/pomoc"});
}

TEST(UrlLabel, SubjectOnlyForMailAndColoursUnderTheMouse)
{
    TRUrllabel label;
    label.SetMailSubject("ignored");
    EXPECT_TRUE(label.MailSubject().isEmpty());
    label.UrlType = TUrlType::Mail;
    label.SetURL("a@b.pl");
    label.SetMailSubject("Sheets");
    EXPECT_EQ(label.Target(), QString("mailto:a@b.pl?Subject=Sheets"));

    QPalette p = label.palette();
    p.setColor(QPalette::WindowText, Qt::green);
    label.setPalette(p);
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&label, &enter);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(Qt::red));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&label, &leave);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(Qt::blue)); // blue, not the green it had
}
