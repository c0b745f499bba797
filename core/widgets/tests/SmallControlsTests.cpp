/*
 * Checks the number edit and the file dialogs. The edit turns typed text into a value and back
 * into text with a decimal comma, and marks text that is no finite number. The dialogs take
 * filters as description and pattern pairs, which are converted for Qt and back to an index
 * counted from 1. Execute runs them through the dialog policy in force: a scripted answer, queued
 * beforehand, can work the open form before it closes. The last test looks at where Qt itself
 * stores the dialogs' history.
 */
#include "core/widgets/ButtonEditDialogs.h"
#include "core/widgets/VeltValEdit.h"
#include "core/widgets/Win2kdlg.h"
#include "platform/ui/DialogService.h"
#include "core/tests/DefaultLocaleGuard.h"
#include "testdata/support/QtSettingsFolder.h"
#include "testdata/support/TestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>
#include <cmath>

using testsupport::EnvGuard;
using testsupport::TempTree;

TEST(ValEdit, FormatsWithADecimalComma)
{
    // The default locale here has a decimal point, so the commas below cannot come from it.
    DefaultLocaleGuard en(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Row {
        double value;
        int precision;
        // Precision -1 gives the shortest text. Halves move away from zero: 1234.5 gives 1235 and
        // -0.25 gives -0,3. 2.675 lies slightly below its decimal value as a double and still
        // gives 2,68, so the decimal digits are what is rounded.
        const char* text;
    } rows[] = {
        {1234.5, 3, "1234,500"}, {1234.5, -1, "1234,5"}, {1234.5, 0, "1235"}, {-0.25, 1, "-0,3"},
        {2.675, 2, "2,68"},      {0.00001, -1, "1E-5"},  {1e20, -1, "1E20"}, {0, 2, "0,00"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ValEditText(r.value, r.precision), QString(r.text)) << r.value << " " << r.precision;
    DefaultLocaleGuard pl(QLocale(QLocale::Polish, QLocale::Poland));
    EXPECT_EQ(ValEditText(1234.5, -1), QString("1234,5"));
}

TEST(ValEdit, EnterAndLeavingReformat)
{
    TValEdit edit;
    edit.SetPrecision(2);
    EXPECT_EQ(edit.text(), QString("0,00"));
    // Point and comma are both read, and the reformatted text has the comma.
    for (const char* typed : {"2.5", "2,5"}) {
        edit.setText(typed);
        QTest::keyClick(&edit, Qt::Key_Return);
        EXPECT_EQ(edit.text(), QString("2,50")) << typed;
    }
    edit.setText("abc"); // no number: kept as typed, never read as 0
    EXPECT_TRUE(std::isnan(edit.Value()));
    edit.OnExit();
    EXPECT_EQ(edit.text(), QString("abc"));
    edit.setText("2,5");
    // RoundValue takes halves to the even neighbour, 2,5 to 2 and 3.5 to 4, unlike the text
    // formatting, which moves them away from zero.
    EXPECT_EQ(edit.RoundValue(), 2);
    edit.setText("3.5");
    EXPECT_EQ(edit.RoundValue(), 4);
    edit.setText("1,239");
    // A new precision reformats the typed text at once, without Enter: 1,239 becomes 1,2.
    edit.SetPrecision(1);
    EXPECT_EQ(edit.text(), QString("1,2"));
}

TEST(ValEdit, TextThatIsNoFiniteNumberIsShownInvalidAndReadsAsNoNumber)
{
    TValEdit edit;
    edit.SetPrecision(2);
    // Taken while the edit still holds a valid number, as the reference for the background.
    const QColor validBase = edit.palette().color(QPalette::Base);
    struct Row {
        // 1e400 is written like a number but exceeds the range of a double, so it counts as
        // invalid. The valid rows after the invalid ones also show that the marking is taken back.
        const char* text;
        bool valid;
        double value; // when valid
    } rows[] = {
        {"inf", false, 0},  {"-inf", false, 0}, {"nan", false, 0},   {"NaN", false, 0}, {"1e400", false, 0},
        {"", false, 0},     {"12abc", false, 0}, {"-", false, 0},    {"2,5", true, 2.5}, {"-1.25", true, -1.25},
        {" 3 ", true, 3},   {"1E-5", true, 1e-5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        edit.setText(QString::fromLatin1(r.text));
        EXPECT_EQ(edit.IsValid(), r.valid);
        EXPECT_EQ(edit.property("invalid").toBool(), !r.valid);
        EXPECT_EQ(edit.palette().color(QPalette::Base) == validBase, r.valid);
        if (r.valid) {
            EXPECT_EQ(edit.Value(), r.value);
            continue;
        }
        EXPECT_TRUE(std::isnan(edit.Value()));
        // RoundValue has no way to say "no number" and gives 0, so a caller has to ask IsValid to
        // tell this from a typed 0.
        EXPECT_EQ(edit.RoundValue(), 0);
        // Enter and leaving leave an invalid text as typed.
        QTest::keyClick(&edit, Qt::Key_Return);
        edit.OnExit();
        EXPECT_EQ(edit.text(), QString::fromLatin1(r.text));
    }
    edit.setText("nan"); // a new precision too
    edit.SetPrecision(3);
    EXPECT_EQ(edit.text(), QString("nan"));
}

TEST(FileDialogs, FilterTextsAndIndexesConvert)
{
    // Descriptions and patterns alternate between the bars. Qt's form repeats the patterns in
    // brackets after the description, which keeps any brackets of its own, and *.* becomes * so
    // that names without a dot match too.
    const QString csv = "Pliki tekstowe CSV (*.csv)|*.csv|Wszystkie pliki (*.*)|*.*";
    const QString images = "Obrazy|*.tif;*.tiff; *.bmp|JPEG (*.jpg)|*.jpg";
    struct Row {
        QString filter;
        int index;
        QString qt;
    } rows[] = {
        {csv, 1, "Pliki tekstowe CSV (*.csv) (*.csv)"},
        {csv, 2, "Wszystkie pliki (*.*) (*)"},
        {csv, 0, "Pliki tekstowe CSV (*.csv) (*.csv)"}, // out of range: the first
        {csv, 3, "Pliki tekstowe CSV (*.csv) (*.csv)"},
        {images, 1, "Obrazy (*.tif *.tiff *.bmp)"},
        {images, 2, "JPEG (*.jpg) (*.jpg)"},
        {"", 1, ""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(QtNameFilterAt(r.filter, r.index), r.qt) << r.filter.toStdString() << " " << r.index;
        // The way back is checked for valid indexes alone: the rows with 0 and 3 give the first
        // filter's text, which would come back as 1.
        if (!r.qt.isEmpty() && r.index >= 1 && r.index <= 2) {
            EXPECT_EQ(FilterIndexOf(r.filter, r.qt), r.index);
        }
    }
    // 0 means not found, as indexes start at 1.
    EXPECT_EQ(FilterIndexOf(csv, "nothing"), 0);
    EXPECT_EQ(QtNameFilters(images).size(), 2);
}

TEST(FileDialogs, RunThroughTheDialogServiceWithTypeAndExtension)
{
    TempTree tree;
    ui::ScriptedPolicy script;
    ui::ScopedDialogPolicy scoped(script);

    TSaveDialogEx save;
    save.Filter = "Teksty|*.txt|Wszystkie|*.*";
    save.DefaultExt = "txt";
    save.InitialDir = tree.path();
    int typeChanges = 0;
    save.OnTypeChange = [&] { ++typeChanges; };
    ui::ScriptedPolicy::Answer answer;
    answer.result = ui::mrOk;
    answer.value = tree.file("report");
    // Runs on the open form. ASSERT_NE returns from the function it stands in, so the lambda must
    // return nothing.
    answer.act = [](QDialog* form) {
        auto* types = form->findChild<QComboBox*>("fileTypeCombo");
        ASSERT_NE(types, nullptr);
        types->setCurrentIndex(1);
        // Setting the index from code does not emit the signals of a user's choice, so they are
        // sent by hand.
        types->activated(1);
        types->textActivated(types->currentText());
    };
    script.Queue(answer);
    ASSERT_TRUE(save.Execute());
    // The name had no extension, so the default one was added, although the chosen type is the one
    // for all files.
    EXPECT_EQ(save.FileName, tree.file("report.txt"));
    // The combo box counts from 0, FilterIndex from 1.
    EXPECT_EQ(save.FilterIndex, 2);
    EXPECT_GE(typeChanges, 1);

    script.Queue(ui::mrCancel);
    // Cancelling must leave the name from before the call.
    save.FileName = "kept";
    EXPECT_FALSE(save.Execute());
    EXPECT_EQ(save.FileName, QString("kept"));

    // Batch mode never waits: the dialog answers cancel.
    ui::BatchPolicy batch;
    // The inner policy takes over from the scripted one until the end of the test.
    ui::ScopedDialogPolicy inBatch(batch);
    TOpenDialogEx open;
    open.Filter = "Wszystkie|*.*";
    EXPECT_FALSE(open.Execute());
}

TEST(FileDialogs, BottomPanelButtonAndEdit)
{
    TempTree tree;
    ui::ScriptedPolicy script;
    ui::ScopedDialogPolicy scoped(script);
    TButtonEditSaveDialog dialog;
    dialog.Filter = "Wszystkie|*.*";
    dialog.ButtonCaption = "Opcje";
    dialog.ButtonWidth = 100;
    dialog.EditText = "start";
    TButtonEditSaveDialog* clickedBy = nullptr;
    // The handler gets the dialog object, not the button, and can change the panel while the form
    // is open; the button is checked right after the click.
    dialog.OnButtonClick = [&](TButtonEditSaveDialog* sender) {
        clickedBy = sender;
        sender->SetButtonEnabled(false);
    };
    ui::ScriptedPolicy::Answer answer;
    answer.result = ui::mrOk;
    answer.value = tree.file("a.bin");
    answer.act = [](QDialog* form) {
        auto* button = form->findChild<QPushButton*>("BottomButton");
        auto* edit = form->findChild<QLineEdit*>("BottomEdit");
        ASSERT_TRUE(button && edit);
        EXPECT_EQ(button->text(), QString("Opcje"));
        EXPECT_EQ(button->width(), 100);
        button->click();
        EXPECT_FALSE(button->isEnabled());
        edit->setText("typed");
    };
    script.Queue(answer);
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(clickedBy, &dialog);
    // The text typed in the panel is copied back to the dialog object, so it can be read after the
    // form has closed.
    EXPECT_EQ(dialog.EditText, QString("typed"));
    EXPECT_EQ(dialog.FileName, tree.file("a.bin"));
}

// Qt keeps a file dialog's history in its own settings file: during a test run that file lies in the
// run's own folder, whatever XDG_CONFIG_HOME a test sets, never in a test's tree or the user's ~/.config.
TEST(FileDialogs, QtsHistoryStaysInTheRunsOwnFolder)
{
    const QString folder = testsupport::QtSettingsFolder::InUse();
    ASSERT_FALSE(folder.isEmpty()) << "the test run keeps no folder for Qt's settings";
    const QString settings = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
    EXPECT_EQ(QFileInfo(settings).absolutePath(), QFileInfo(folder).absoluteFilePath()) << settings.toStdString();
    {
        TempTree tree;
        // Declared after the tree, so the variable is restored before the folder it names is
        // removed.
        EnvGuard config("XDG_CONFIG_HOME", tree.path().toStdString());
        {
            // Qt writes the history when the dialog is destroyed, hence the block of its own: the
            // tree is listed after that.
            QFileDialog dialog(nullptr, QString(), tree.path());
            dialog.setOption(QFileDialog::DontUseNativeDialog);
        }
        EXPECT_TRUE(QDir(tree.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }
    // The file must exist by now; otherwise the empty tree could just mean that no history was
    // written.
    EXPECT_TRUE(QFileInfo::exists(settings)) << settings.toStdString();
}
