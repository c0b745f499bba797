#include "WindowTestSupport.h"
#include "core/AppIniFile.h"
#include "core/IniFile.h"
#include "core/VTimgcvt.h"
#include "core/widgets/VTimgcvtDialogs.h"
#include "mainwindow/ZevEdu.h"
#include "mainwindow/options/Options.h"
#include "mainwindow/options/MainOptions.h"
#include "testdata/fakecad/FakeCad.h"
#include "testdata/support/WriteFailure.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace {

class OptionsDialog : public WindowTest {
protected:
    ui::ScriptedPolicy dialogs;
    ui::ScopedDialogPolicy policy{dialogs};

    void SetUp() override { SetAppProgramPath(tree.file(QStringLiteral("bin/SheetsmithTest"))); }
    void TearDown() override
    {
        WindowTest::TearDown();
        SetAppProgramPath(QString());
        ImageConverterSettings = TImageConverterSettings{};
    }
    // The key = value lines of section "options", in file order.
    static QStringList OptionLines()
    {
        QFile file(AppIniFileName());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QStringList lines;
        bool inOptions = false;
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith(u'['))
                inOptions = line.compare(QStringLiteral("[options]"), Qt::CaseInsensitive) == 0;
            else if (inOptions && !line.isEmpty())
                lines << line;
        }
        return lines;
    }
};

TEST_F(OptionsDialog, OkWithoutChangesRewritesTheKeysInOrder)
{
    const QString editor = tree.write(QStringLiteral("bin/editor"), "#!/bin/sh\n");
    QFile::setPermissions(editor, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    TMainOptions values;
    values.AutoReadCP = 3;
    values.ReadCPElmMode = 2;
    values.ReadCPTextsFormats = 1;
    values.ReadCPFirstAtRaster = false;
    values.DefaultTIFFCompressionMono = 9;
    values.DefaultJPEGQuality = 75;
    values.ExternalEditType = 2;
    values.ExternalEditPath = editor;
    values.AutoSaveReport = true;
    const TMainOptions before = values;
    TOptionsFrm form(values, true);
    form.FormShow();
    form.BitBtn1Click();
    const QStringList expected = {
        "ShowRasterEditingWarnings=1", "EditReplaceOriginalFile=1", "autoinvras=1", "EnableFastC=1", "ResizeAfterCrop=0",
        "AutoSaveGeoRef=0", "AutoReadCP=3", "ReadCPElmMode=2", "ReadCPTextsFormats=1", "ReadCPUseLastEditingLayer=1",
        "ReadCPIgnorePoinstOutsideRaster=1", "ReadCPFirstAtRaster=0", "ReadCPClearTableBefore=1",
        "DefaultTIFFCompressionMono=9", "DefaultTIFFCompressionColor=1", "DefaultJPEGQuality=75",
        "UseDefaultImageSetup=1", "ExternalEditType=2", "ExternalEditPath=" + editor, "ClassicSheetsmith=1",
        "AutoSaveReport=1"};
    EXPECT_EQ(OptionLines(), expected);
    EXPECT_EQ(values.AutoReadCP, before.AutoReadCP);
    EXPECT_EQ(values.ExternalEditPath, before.ExternalEditPath);
    EXPECT_TRUE(values.ClassicSheetsmith);
}

TEST_F(OptionsDialog, OptionsAreSavedWholeOrNotAtAll)
{
    TMainOptions old;
    WriteMainOptions(old);
    const QStringList before = OptionLines();
    ASSERT_FALSE(before.isEmpty());
    // Every value changes; only the editor's path makes the file longer, past the file-size limit.
    TMainOptions changed;
    changed.ShowRasterEditingWarnings = !old.ShowRasterEditingWarnings;
    changed.AutoReadCP = 3;
    changed.DefaultJPEGQuality = 75;
    changed.ExternalEditPath = QString(600, u'p');
    {
        const WriteFailureGuard limit(QFileInfo(AppIniFileName()).size() + 100);
        EXPECT_THROW(WriteMainOptions(changed), EIniFileException);
    }
    EXPECT_EQ(OptionLines(), before);
    WriteMainOptions(changed);
    EXPECT_TRUE(OptionLines().contains(QStringLiteral("AutoReadCP=3")));
}

TEST_F(OptionsDialog, TextsEnableTheFormatList)
{
    TMainOptions values;
    TOptionsFrm form(values, false);
    form.FormShow();
    EXPECT_FALSE(form.ComboBoxReadCPTextsFormats->isEnabled());
    form.RadioButtonUseTexts->click();
    EXPECT_TRUE(form.ComboBoxReadCPTextsFormats->isEnabled());
    EXPECT_TRUE(form.LabelTextsFormats->isEnabled());
    form.RadioButtonUseLines->click();
    EXPECT_FALSE(form.ComboBoxReadCPTextsFormats->isEnabled());
}

TEST_F(OptionsDialog, OwnEditorNeedsAnExistingProgram)
{
    const QString program = tree.write(QStringLiteral("bin/paint-like"), "#!/bin/sh\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
    const QString plain = tree.write(QStringLiteral("notes.exe"), "text");
    TMainOptions values;
    values.ExternalEditType = 2;
    values.ExternalEditPath = program;
    TOptionsFrm form(values, false);
    form.FormShow();
    EXPECT_TRUE(form.RadioButtonExternalEditorUser->isEnabled());
    EXPECT_TRUE(form.RadioButtonExternalEditorUser->isChecked());
    struct Case {
        QString path;
        bool enabled;
    };
    const Case cases[] = {{tree.file(QStringLiteral("missing")), false}, {program, true},
                          {plain, false}, {tree.path(), false}, {QString(), false}};
    for (const Case& c : cases) {
        form.RadioButtonExternalEditorUser->setEnabled(true);
        form.RadioButtonExternalEditorUser->setChecked(true);
        form.EditExternalEditor->setText(c.path);
        EXPECT_EQ(form.RadioButtonExternalEditorUser->isEnabled(), c.enabled) << c.path.toStdString();
        EXPECT_EQ(form.RadioButtonExternalEditorPaint->isChecked(), !c.enabled) << c.path.toStdString();
    }
    form.EditExternalEditor->setText(tree.file(QStringLiteral("missing")));
    form.BitBtn1Click();
    EXPECT_EQ(values.ExternalEditType, 0);
}

TEST_F(OptionsDialog, CancelAfterChangingACompressionKeepsTheOldOne)
{
    FakeCad::InstallConnected(cadAcad);
    TZevEdu w({});
    w.FormShow();
    ASSERT_EQ(w.options.DefaultTIFFCompressionMono, 5);
    ui::ScriptedPolicy::Answer change{ui::mrOk, {}, [](QDialog* form) {
                                          static_cast<TVtImgCvtOptionFrm*>(form)->RadioButtons[7]->setChecked(true);
                                      }};
    QString shownLabel;
    ui::ScriptedPolicy::Answer options{ui::mrCancel, {}, [&](QDialog* form) {
                                           auto* frm = static_cast<TOptionsFrm*>(form);
                                           frm->Button2Click();
                                           shownLabel = frm->LabelDefaultTIFFCompressionMono->text();
                                       }};
    dialogs.Queue(options);
    dialogs.Queue(change);
    w.Find<QAction>(QStringLiteral("Opcje1"))->trigger();
    EXPECT_EQ(shownLabel, QStringLiteral("LZW")) << "the change is shown while the dialog is open";
    EXPECT_EQ(w.options.DefaultTIFFCompressionMono, 5);
    EXPECT_EQ(ImageConverterSettings.DefaultTIFFCompressionMono, 5);
    EXPECT_EQ(AppIniReadString(QStringLiteral("options"), QStringLiteral("DefaultTIFFCompressionMono"), QStringLiteral("none")),
              QStringLiteral("none"));
}

TEST_F(OptionsDialog, OkReachesTheConsumersAtOnceAndTheNextStart)
{
    FakeCad::InstallConnected(cadAcad);
    {
        TZevEdu w({});
        w.FormShow();
        w.show();
        auto* panelTop = w.Find<QWidget>(QStringLiteral("PanelTop"));
        EXPECT_FALSE(panelTop->isVisible());
        dialogs.Queue(ui::ScriptedPolicy::Answer{ui::mrOk, {}, [](QDialog* form) {
                                                     auto* frm = static_cast<TOptionsFrm*>(form);
                                                     frm->CheckBoxClassicSheetsmith->setChecked(true);
                                                     frm->RadioButtonAutoReadCP[2]->setChecked(true);
                                                     frm->CheckBoxEnableFastC->setChecked(false);
                                                     frm->CheckBoxAutoSaveGeoRef->setChecked(true);
                                                     frm->SpinEditDefaultJPEGQuality->setValue(90);
                                                 }});
        w.Find<QAction>(QStringLiteral("Opcje1"))->trigger();
        EXPECT_TRUE(panelTop->isVisible());
        const QMargins margins = w.centralWidget()->layout()->contentsMargins();
        EXPECT_EQ(w.height(), panelTop->minimumHeight() + margins.top() + margins.bottom()) << "the compact layout is the panel alone";
        EXPECT_EQ(CalState().AutoReadCP, 3);
        EXPECT_FALSE(CalState().EnableFastC);
        EXPECT_TRUE(CalState().AutoSaveGeoRef);
        EXPECT_EQ(ImageConverterSettings.DefaultJPEGQuality, 90);
        w.close();
    }
    TZevEdu next({});
    next.FormShow();
    next.show();
    EXPECT_TRUE(next.Find<QWidget>(QStringLiteral("PanelTop"))->isVisible());
    EXPECT_EQ(next.frmHeight1, 273);
    EXPECT_EQ(next.options.DefaultJPEGQuality, 90);
    EXPECT_EQ(CalState().AutoReadCP, 3);
}

} // namespace

TEST_F(OptionsDialog, AJpegQualityLeftEmptyOrOutOfRangeTakesItsBound)
{
    TMainOptions values;
    TOptionsFrm frm(values, false);
    QSpinBox* quality = frm.SpinEditDefaultJPEGQuality;
    auto* edit = quality->findChild<QLineEdit*>();
    ASSERT_TRUE(edit);
    const struct {
        const char* typed;
        int value;
    } rows[] = {{"", 1}, {"  ", 1}, {"75", 75}, {"0", 40}, {"100", 100}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        quality->setValue(40);
        edit->setText(QString::fromLatin1(row.typed));
        // Leaving the field interprets its text.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(quality, &out);
        EXPECT_EQ(quality->value(), row.value);
    }
}
