// The message texts and the wait for a file in a program without windows, and how each hands over to
// the window layer once it is installed.
#include "core/FileWait.h"
#include "core/MessageText.h"
#include "platform/os/Clock.h"
#include "platform/os/DebugLog.h"
#include "testdata/support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

TEST(WindowlessTexts, DefaultsBecomeTheTextsAndTheTranslatorTakesOver)
{
    struct Row {
        const char* key;
        const char* defaultText;
        const char* expected;
    };
    const Row rows[] = {
        {"msg41", "Line one#13#10line two", "Line one\r\nline two"},
        {"msg41", "", "41"},
        {"HookplaneconMsg", "", "HookplaneconMsg"},
        {"Click1Corner", "Corner:", "Corner:"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(TranslateMsg(QString::fromLatin1(row.key), QString::fromUtf8(row.defaultText)),
                  QString::fromUtf8(row.expected))
            << row.key << " / " << row.defaultText;

    SetMessageTranslator([](const QString& key, const QString&) {
        return key == u"msg41" ? QStringLiteral("Translated") : QString();
    });
    EXPECT_EQ(TranslateMsg(QStringLiteral("msg41"), QStringLiteral("Default")), QStringLiteral("Translated"));
    // An empty translation still falls back to the key.
    EXPECT_EQ(TranslateMsg(QStringLiteral("msg42"), QStringLiteral("Default")), QStringLiteral("42"));
    SetMessageTranslator(nullptr);
    EXPECT_EQ(TranslateMsg(QStringLiteral("msg41"), QStringLiteral("Default")), QStringLiteral("Default"));
}

TEST(WindowlessTexts, AMessageIsFilledInTurnAndAValuesOwnMarkStays)
{
    const auto filled = [](const char* text, std::initializer_list<QString> values) {
        return FilledMessage(QString::fromUtf8(text), values).toStdString();
    };
    EXPECT_EQ(filled("Plik %s w %s", {QStringLiteral("a%sb.tif"), QStringLiteral("AutoCAD")}), "Plik a%sb.tif w AutoCAD");
    EXPECT_EQ(filled("%s%s", {QStringLiteral("%s"), QStringLiteral("x")}), "%sx");
    EXPECT_EQ(filled("Brak %s (%s)", {QStringLiteral("mapa")}), "Brak mapa (mapa)");
    EXPECT_EQ(filled("Jeden %s", {QStringLiteral("1"), QStringLiteral("2")}), "Jeden 1");
    EXPECT_EQ(filled("Bez znaczników", {QStringLiteral("x")}), "Bez znaczników");
}

class WindowlessFileWait : public ::testing::Test {
protected:
    void SetUp() override { SetDebugLogTarget(true, tree.file(QStringLiteral("wait.log"))); }
    void TearDown() override
    {
        SetFileWaiter(nullptr);
        SetDebugLogTarget(false, {});
    }
    QString Log() const { return QString::fromUtf8(tree.read(QStringLiteral("wait.log"))); }
    testsupport::TempTree tree;
    os::VirtualClock clock;
    os::ScopedClock useClock{clock};
};

TEST_F(WindowlessFileWait, AnswersTheStateReachedOrGivesUpAtTheLimitWhereTheWindowWouldShow)
{
    const QString there = tree.write(QStringLiteral("there.tmp"), "x");
    const QString empty = tree.write(QStringLiteral("empty.tmp"), "");
    const QString never = tree.file(QStringLiteral("never.tmp"));
    EXPECT_EQ(WaitForFile(there, 1, "info", 0, 5, ""), 1);
    EXPECT_EQ(WaitForFile(there, 2, "info", 1, 5, ""), 2);
    EXPECT_TRUE(Log().isEmpty());

    // Silently until the limit, then no window to go on in: given up, and said so.
    int64_t before = clock.Elapsed();
    EXPECT_EQ(WaitForFile(empty, 2, "Czekam na CAD", 1, 3, ""), 0);
    EXPECT_GE(clock.Elapsed() - before, 2000);
    EXPECT_LT(clock.Elapsed() - before, 3000);
    EXPECT_TRUE(Log().contains(QStringLiteral("Czekam na CAD")));

    // Giving up at the limit is what options 2 asks for: nothing to say.
    QFile::remove(tree.file(QStringLiteral("wait.log")));
    before = clock.Elapsed();
    EXPECT_EQ(WaitForFile(never, 1, "Czekam", 2, 3, ""), 0);
    EXPECT_GE(clock.Elapsed() - before, 2000);
    EXPECT_TRUE(Log().isEmpty());

    // The window at once: one look, then given up.
    before = clock.Elapsed();
    EXPECT_EQ(WaitForFile(never, 1, "Czekam", 0, 30, ""), 0);
    EXPECT_LT(clock.Elapsed() - before, 1000);
}

TEST_F(WindowlessFileWait, AWriterThatGoesEndsTheWaitAtItsNextLook)
{
    const QString never = tree.file(QStringLiteral("never.tmp"));
    int looks = 0;
    {
        // Gone at the third look: the wait ends there, long before its limit, and says nothing.
        const FileWriterGuard writer([&] { return ++looks >= 3; });
        const int64_t before = clock.Elapsed();
        EXPECT_EQ(WaitForFile(never, 2, "Czekam na kliknięcie", 1, 15, ""), 0);
        EXPECT_EQ(clock.Elapsed() - before, 2 * 700) << "two looks slept after, none after the third";
        EXPECT_TRUE(Log().isEmpty());
        // A file already there is taken even when its writer has gone since.
        const QString there = tree.write(QStringLiteral("there.tmp"), "x");
        EXPECT_EQ(WaitForFile(there, 2, "info", 1, 15, ""), 2);
        {
            const FileWriterGuard inner([] { return false; });
            EXPECT_FALSE(FileWriterGone()) << "the innermost guard is asked";
        }
        EXPECT_TRUE(FileWriterGone());
    }
    EXPECT_FALSE(FileWriterGone());
}

TEST_F(WindowlessFileWait, AnInstalledWaiterTakesTheWholeWait)
{
    static QStringList calls;
    calls.clear();
    SetFileWaiter([](const QString& file, int state, const QString& info, int options, int limit, const QString& info2) {
        calls << QStringLiteral("%1 %2 %3 %4 %5 %6").arg(file).arg(state).arg(info).arg(options).arg(limit).arg(info2);
        return 2;
    });
    const int64_t before = clock.Elapsed();
    EXPECT_EQ(WaitForFile(QStringLiteral("f.tmp"), 2, QStringLiteral("Czekam"), 1, 30, QStringLiteral("Nadal")), 2);
    EXPECT_EQ(calls, QStringList{QStringLiteral("f.tmp 2 Czekam 1 30 Nadal")});
    EXPECT_EQ(clock.Elapsed(), before);
}

} // namespace
