/*
 * Tests the image options form and the save dialog for images by acting on the open dialogs
 * through scripted answers. An act sets radio buttons, the quality or the file type, and the
 * result is read from the TIMG_FILE_INFO that the call fills on OK. The save dialog can open the
 * options form from within its own act, so answers are queued in the order in which the dialogs
 * appear. A cancelled dialog must leave the caller's name and info untouched.
 */
#include "core/widgets/VTimgcvtDialogs.h"
#include "platform/ui/DialogService.h"
#include "testdata/support/TestSupport.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <gtest/gtest.h>

using testsupport::TempTree;

namespace {

// The cast is unchecked, so it may be used only in the answer to a call that opens the options
// form.
TVtImgCvtOptionFrm* OptionForm(QDialog* d)
{
    return static_cast<TVtImgCvtOptionFrm*>(d);
}

// Chooses a type in the open file dialog as a person would.
void ChooseType(QDialog* fileDialog, int index)
{
    auto* types = fileDialog->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    // Setting the index from code does not emit the activated signals, as a choice by hand would,
    // so both are emitted below. The index has to be set first, because currentText is read from
    // it.
    types->setCurrentIndex(index);
    types->activated(index);
    types->textActivated(types->currentText());
}

} // namespace

TEST(ImageOptions, TiffPageEnablesAndPreselectsByPixelFormat)
{
    ui::ScriptedPolicy script;
    ui::ScopedDialogPolicy scoped(script);
    // The last field is a button index, not a compression value: FAX4 is 5 in both, but LZW is
    // button 7 and value 9. In the fourth row compression 0 falls to button 1, since the default
    // button is hidden there.
    struct Row {
        TPixelFormat format;
        int compression;
        bool showDefault;
        bool bitmapKnown;
        const char* enabled; // per button: Domyślna, Brak, FAX3, FAX3 MH, PackBits, FAX4, JPEG, LZW
        int checked;
    } rows[] = {
        {pf1bit, 5, true, true, "11111100", 5},
        {pf1bit, 9, true, true, "11111100", 0}, // LZW is not for 1-bit: the form's default
        {pf24bit, 6, false, true, "11000011", 6},
        {pf24bit, 0, false, true, "11000011", 1},
        {pf4bit, -1, true, false, "11111111", 0}, // no bitmap: everything offered
    };
    for (const Row& r : rows) {
        TIMG_FILE_INFO info;
        info.Compression = r.compression;
        QString enabled;
        // Starts at a value no row expects, so an act that did not run is noticed.
        int checked = -1;
        bool defaultVisible = true;
        bool hasJpgPage = true;
        ui::ScriptedPolicy::Answer cancel;
        cancel.result = ui::mrCancel;
        cancel.act = [&](QDialog* d) {
            auto* f = OptionForm(d);
            // Builds one digit per button in list order: 11000011 leaves the first two, JPEG and
            // LZW enabled.
            for (QRadioButton* b : f->RadioButtons)
                enabled += b->isEnabled() ? '1' : '0';
            checked = f->CheckedCompression();
            // isHidden asks about the button itself, so a page that is not in front does not
            // distort the answer.
            defaultVisible = !f->RadioButtons[0]->isHidden();
            // indexOf gives -1 for a page that is not in the tab control.
            hasJpgPage = f->PageControl1->indexOf(f->TabSheetJPG) >= 0;
        };
        script.Queue(cancel);
        EXPECT_FALSE(ShowImageOptions(2, r.format, r.showDefault, r.bitmapKnown, info));
        EXPECT_EQ(enabled, QString(r.enabled)) << r.compression;
        EXPECT_EQ(checked, r.checked) << r.compression;
        EXPECT_EQ(defaultVisible, r.showDefault || !r.bitmapKnown);
        EXPECT_FALSE(hasJpgPage);
        EXPECT_EQ(info.Compression, r.compression); // cancelled: unchanged
    }

    TIMG_FILE_INFO info;
    ui::ScriptedPolicy::Answer ok;
    ok.result = ui::mrOk;
    ok.act = [](QDialog* d) { OptionForm(d)->RadioButtons[7]->setChecked(true); };
    script.Queue(ok);
    EXPECT_TRUE(ShowImageOptions(2, pf8bit, true, true, info));
    // Button 7 is LZW, stored as 9.
    EXPECT_EQ(info.Compression, 9);
    // Type 4 has no options, so the call returns false without opening a form. No answer is queued
    // for it, and none must be left over either.
    EXPECT_FALSE(ShowImageOptions(4, pf8bit, true, true, info));
    EXPECT_EQ(script.Pending(), 0);
}

TEST(ImageOptions, JpegQuality)
{
    ui::ScriptedPolicy script;
    ui::ScopedDialogPolicy scoped(script);
    // The settings are global, so the old default is kept here and put back at the end.
    const int oldDefault = ImageConverterSettings.DefaultJPEGQuality;
    ImageConverterSettings.DefaultJPEGQuality = 40;
    int shown = 0;
    ui::ScriptedPolicy::Answer ok;
    ok.result = ui::mrOk;
    ok.act = [&](QDialog* d) {
        shown = OptionForm(d)->SpinEditJPG->value();
        OptionForm(d)->SpinEditJPG->setValue(75);
    };
    TIMG_FILE_INFO info;
    // A quality of 0 counts as not set, so the form starts with the default of 40. After the first
    // OK the info holds 75, and the second form must start with that.
    info.JPEGQuality = 0;
    script.Queue(ok);
    EXPECT_TRUE(ShowImageOptions(3, pf24bit, true, true, info));
    EXPECT_EQ(shown, 40);
    EXPECT_EQ(info.JPEGQuality, 75);
    script.Queue(ok);
    EXPECT_TRUE(ShowImageOptions(3, pf24bit, true, true, info));
    EXPECT_EQ(shown, 75);
    ImageConverterSettings.DefaultJPEGQuality = oldDefault;
}

TEST(SaveImageAs, TypeFromTheNameOptionsForTiffAndSaveNow)
{
    TempTree tree;
    ui::ScriptedPolicy script;
    ui::ScopedDialogPolicy scoped(script);
    // One bit per pixel, which limits the types offered to three and makes FAX4 a valid choice.
    Bitmap mono(16, 8, 1);
    ASSERT_FALSE(mono.IsNull());

    int typeShown = 0;
    bool pngOptionsOpened = true;
    ui::ScriptedPolicy::Answer save;
    save.result = ui::mrOk;
    save.act = [&](QDialog* d) {
        auto* types = d->findChild<QComboBox*>("fileTypeCombo");
        ASSERT_NE(types, nullptr);
        // The combo counts from 0 and the type from 1, so PNG at position 2 is type 3.
        typeShown = types->currentIndex() + 1;
        EXPECT_EQ(types->count(), 3); // BMP, TIFF, PNG for a 1-bit bitmap
        auto* options = d->findChild<QPushButton*>("BottomButton");
        ASSERT_NE(options, nullptr);
        // A form that opens takes an answer from the queue, so an unchanged count proves that the
        // click opened nothing.
        const int pending = script.Pending();
        options->click(); // PNG: nothing to set
        pngOptionsOpened = script.Pending() != pending;
        // Position 1 is TIFF, so the next click on the options button takes the queued fax4 answer
        // while the save dialog is still open.
        ChooseType(d, 1);
        options->click(); // TIFF: the options form
    };
    ui::ScriptedPolicy::Answer fax4;
    fax4.result = ui::mrOk;
    fax4.act = [](QDialog* d) { OptionForm(d)->RadioButtons[5]->setChecked(true); };
    // The save dialog opens first and the options form inside it, hence this order.
    script.Queue(save);
    script.Queue(fax4);

    QString name = tree.file("map.png");
    TIMG_FILE_INFO info;
    ASSERT_TRUE(SaveImageAsDialog(&mono, name, true, info));
    EXPECT_EQ(typeShown, 3);
    EXPECT_FALSE(pngOptionsOpened);
    // The type changed from PNG to TIFF, so the extension in the caller's name has followed it.
    EXPECT_EQ(name, tree.file("map.tif"));
    EXPECT_EQ(info.Compression, 5);
    // With the third argument true the image is written by the call itself.
    EXPECT_TRUE(QFile::exists(name));

    script.Queue(ui::mrCancel);
    QString kept = tree.file("other.bmp");
    TIMG_FILE_INFO untouched;
    EXPECT_FALSE(SaveImageAsDialog(&mono, kept, true, untouched));
    EXPECT_EQ(kept, tree.file("other.bmp"));
    EXPECT_EQ(untouched, TIMG_FILE_INFO());
}
