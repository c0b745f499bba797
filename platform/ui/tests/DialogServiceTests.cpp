#include "platform/ui/Component.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/StockTexts.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ui;

namespace {

QStringList ButtonTexts(Form& form)
{
    QStringList texts;
    for (QObject* c : form.Components())
        if (auto* b = qobject_cast<QPushButton*>(c))
            texts << b->text();
    return texts;
}

// A small window of the program's own: an edit and two buttons with modal results.
struct QueryForm {
    Form form{nullptr, "QueryFrm", "TQueryFrm"};
    QLineEdit* edit = form.Add(new QLineEdit(&form), "Edit1", "TEdit");
    QPushButton* ok = form.Add(new QPushButton("OK", &form), "BitBtn1", "TBitBtn");
    QPushButton* cancel = form.Add(new QPushButton("Anuluj", &form), "BitBtn2", "TBitBtn");
    bool okPressed = false;
    QueryForm()
    {
        SetModalResult(ok, mrOk);
        SetModalResult(cancel, mrCancel);
        QObject::connect(ok, &QPushButton::clicked, [this] { okPressed = true; });
    }
    DialogRequest Request()
    {
        DialogRequest r;
        r.kind = DialogKind::Input;
        r.buttons = mbOK | mbCancel;
        r.text = "Nazwa:";
        r.setValue = [this](const QString& v) { edit->setText(v); };
        return r;
    }
};

} // namespace

TEST(StockMessageDialog, TakesItsTextsFromTheStockTable)
{
    ResetStockTexts();
    auto english = CreateMessageForm("<b>1 < 2</b>", MsgDlgType::Warning, mbYes | mbNo | mbCancel | mbHelp);
    EXPECT_EQ(english->windowTitle(), "Warning");
    EXPECT_EQ(ButtonTexts(*english), (QStringList{"&Yes", "&No", "Cancel", "&Help"}));
    auto* label = qobject_cast<QLabel*>(english->FindComponent("Message"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), "<b>1 < 2</b>");

    SetStockText("Confirm", "Pytanie");
    SetStockText("&Yes", "&Tak");
    EXPECT_FALSE(SetStockText("Maybe", "Może"));
    auto polish = CreateMessageForm("?", MsgDlgType::Confirmation, mbYes | mbNoToAll);
    EXPECT_EQ(polish->windowTitle(), "Pytanie");
    EXPECT_EQ(ButtonTexts(*polish), (QStringList{"&Tak", "N&o to All"}));
    ResetStockTexts();
}

TEST(StockMessageDialog, EscapeGivesTheSafeAnswer)
{
    const struct {
        MsgDlgButtons buttons;
        int expected;
    } rows[] = {
        {mbYes | mbNo | mbCancel, mrCancel}, {mbYes | mbNo, mrNo},  {mbAbort | mbRetry | mbIgnore, mrAbort},
        {mbOK, mrOk},                        {mbYes | mbYesToAll, mrYes}, {mbRetry | mbIgnore, mrRetry},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(SafeDefault(row.buttons), row.expected);
        auto form = CreateMessageForm("x", MsgDlgType::Error, row.buttons);
        form->show();
        form->reject();
        EXPECT_EQ(form->result(), row.expected);
    }
}

TEST(ScriptedDialogs, AnswerEveryKindAndRecordWhatWasShown)
{
    ScriptedPolicy script;
    ScopedDialogPolicy scope(script);
    script.Queue(mrNo);
    script.Queue(mrOk, "/data/out");
    script.Queue(mrOk, "/data/in.kal");

    EXPECT_EQ(MessageDlg("Usunąć?", MsgDlgType::Confirmation, mbYes | mbNo), mrNo);
    DialogRequest save;
    save.caption = "Zapisz";
    save.defaultExt = "txt";
    EXPECT_EQ(SaveFileDialog(save), "/data/out.txt");
    EXPECT_EQ(OpenFileDialog(DialogRequest{}), "/data/in.kal");
    // Nothing queued: the safe answer, counted as unanswered.
    EXPECT_EQ(MessageDlg("Błąd zapisu", MsgDlgType::Error, mbAbort | mbRetry | mbIgnore), mrAbort);
    EXPECT_EQ(SaveFileDialog(DialogRequest{}), "");

    const auto shown = script.ShownDialogs();
    ASSERT_EQ(shown.size(), 5);
    EXPECT_EQ(shown[0].kind, DialogKind::Message);
    EXPECT_EQ(shown[0].caption, "Confirm");
    EXPECT_EQ(shown[0].text, "Usunąć?");
    EXPECT_EQ(shown[1].kind, DialogKind::SaveFile);
    EXPECT_EQ(shown[2].kind, DialogKind::OpenFile);
    EXPECT_EQ(shown[3].type, MsgDlgType::Error);
    EXPECT_EQ(script.Unanswered(), 2);
}

TEST(ScriptedDialogs, MultiSelectOpenAnswersEveryChosenFile)
{
    ScriptedPolicy script;
    ScopedDialogPolicy scope(script);
    script.Queue(mrOk, "/data/a.tif\n/data/b c.tif\n/data/d.tif");
    script.Queue(mrOk, "/data/one.tif");
    EXPECT_EQ(OpenFilesDialog(DialogRequest{}), (QStringList{"/data/a.tif", "/data/b c.tif", "/data/d.tif"}));
    EXPECT_EQ(OpenFilesDialog(DialogRequest{}), QStringList{"/data/one.tif"});
    EXPECT_TRUE(OpenFilesDialog(DialogRequest{}).isEmpty()) << "cancelled";
    EXPECT_EQ(script.ShownDialogs().size(), 3);
    EXPECT_EQ(script.ShownDialogs()[0].kind, DialogKind::OpenFile);
}

TEST(ScriptedDialogs, ProgramWindowsRunWithTheAnswerPressingTheirButtons)
{
    ScriptedPolicy script;
    ScopedDialogPolicy scope(script);
    {
        QueryForm q;
        script.Queue(mrOk, "nowa nazwa");
        EXPECT_EQ(ShowModal(q.form, q.Request()), mrOk);
        EXPECT_TRUE(q.okPressed); // the real button was pressed
        EXPECT_EQ(q.edit->text(), "nowa nazwa");
    }
    {
        QueryForm q;
        script.Queue(ScriptedPolicy::Answer{mrCancel, {}, [&](QDialog*) { q.edit->setText("typed"); }});
        EXPECT_EQ(ShowModal(q.form, q.Request()), mrCancel);
        EXPECT_FALSE(q.okPressed);
    }
    {
        // Unanswered windows that wait for a person are not shown at all.
        QueryForm q;
        EXPECT_EQ(ShowModal(q.form, q.Request()), mrCancel);
    }
    {
        // A window that ends by itself runs even without an answer.
        Form progress(nullptr, "ProgressFrm", "TProgressFrm");
        QTimer::singleShot(0, &progress, [&] { progress.done(mrOk); });
        DialogRequest r;
        r.kind = DialogKind::Form;
        r.closesItself = true;
        EXPECT_EQ(ShowModal(progress, r), mrOk);
    }
    const auto shown = script.ShownDialogs();
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[0].formName, "QueryFrm");
    EXPECT_EQ(shown[0].kind, DialogKind::Input);
    EXPECT_EQ(script.Unanswered(), 1);
}

TEST(BatchDialogs, NeverWaitLogAndKeepTheErrors)
{
    QStringList log;
    BatchPolicy batch([&](const QString& line) { log << line; });
    ScopedDialogPolicy scope(batch);
    EXPECT_EQ(MessageDlg("Nadpisać?", MsgDlgType::Confirmation, mbYes | mbNo), mrNo);
    EXPECT_EQ(MessageDlg("Brak pliku", MsgDlgType::Error, mbOK), mrOk);
    EXPECT_EQ(SaveFileDialog(DialogRequest{}), "");
    QueryForm q;
    EXPECT_EQ(ShowModal(q.form, q.Request()), mrCancel);
    EXPECT_FALSE(q.okPressed);
    EXPECT_EQ(log.size(), 4);
    EXPECT_TRUE(log[1].contains("Brak pliku"));
    EXPECT_EQ(batch.TakeErrors(), QStringList{"Brak pliku"});
    EXPECT_TRUE(batch.TakeErrors().isEmpty());
}

// Each entry names its patterns once: those it filters by, also when its name shows others.
TEST(FileFilters, ClassLibraryFormToQt)
{
    const struct {
        const char* filter;
        const char* qt;
    } rows[] = {
        {"Pliki tekstowe (*.txt)|*.txt|Wszystkie pliki|*.*", "Pliki tekstowe (*.txt);;Wszystkie pliki (*.*)"},
        {"Rastry|*.tif;*.bmp", "Rastry (*.tif *.bmp)"},
        {"Punkty wpasowania (*.kal)|*.kal|Punkty wpasowania CadRaster (*.cav)|*.cav",
         "Punkty wpasowania (*.kal);;Punkty wpasowania CadRaster (*.cav)"},
        {"Obraz TIFF (*.tif;*.tiff)|*.tif", "Obraz TIFF (*.tif)"},
        {"PCX/DCX (*.pcx,*.dcx)|*.pcx;*.dcx", "PCX/DCX (*.pcx *.dcx)"},
        // Words in brackets are a part of the name.
        {"Rastry (skalibrowane)|*.tif", "Rastry (skalibrowane) (*.tif)"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(QtFileFilter(QString::fromUtf8(row.filter)), QString::fromUtf8(row.qt)) << row.filter;
}

TEST(StockMessageDialog, BreaksLinesAtEveryMarkOfALineBreak)
{
    const struct {
        const char* text;
        const char* shown;
    } rows[] = {
        {"a#13b", "a\nb"},
        {"a\rb\rc", "a\nb\nc"},
        {"a\r\nb", "a\nb"},
        {"a\nb", "a\nb"},
        {"no break", "no break"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(MessageLines(row.text), row.shown) << row.text;
        auto form = CreateMessageForm(row.text, MsgDlgType::Warning, mbOK);
        EXPECT_EQ(qobject_cast<QLabel*>(form->FindComponent("Message"))->text(), row.shown) << row.text;
    }
}

TEST(StockMessageDialog, APlacedBoxStandsWhereItIsPutUnderTheProgramsTitle)
{
    QApplication::setApplicationDisplayName("Sheetsmith");
    ScriptedPolicy scripted;
    {
        ScopedDialogPolicy guard(scripted);
        scripted.Queue(mrYes);
        EXPECT_EQ(MessageDlgPos("x\ry", MsgDlgType::Warning, mbYes | mbNo, 100, 100), mrYes);
    }
    ASSERT_EQ(scripted.ShownDialogs().size(), 1);
    EXPECT_EQ(scripted.ShownDialogs()[0].caption, "Sheetsmith");
    EXPECT_EQ(scripted.ShownDialogs()[0].position, QPoint(100, 100));

    // The interactive box itself: read where it stands once its loop runs, then answer it.
    QPoint at;
    QString title;
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        at = box->pos();
        title = box->windowTitle();
        qobject_cast<QDialog*>(box)->done(mrOk);
    });
    EXPECT_EQ(MessageDlgPos("x", MsgDlgType::Warning, mbOK, 100, 100), mrOk);
    EXPECT_EQ(at, QPoint(100, 100));
    EXPECT_EQ(title, "Sheetsmith");
}

TEST(QtTranslations, QtsOwnTextsFollowTheProgramsLanguage)
{
    ASSERT_TRUE(LoadQtTranslations("PL"));
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), "Look in:");
    EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
    // A language Qt does not know leaves its English texts.
    EXPECT_FALSE(LoadQtTranslations("XX"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Look in:");
}
