/*
 * Builds the options form with one page for TIFF compression and one for JPEG quality, and runs it
 * inside the save-as dialog. The extension of the file type picked in the save dialog decides
 * which page its Options button opens. The choices are collected in a working copy of the file
 * options, which reaches the caller only when the save dialog itself is confirmed. Radio buttons,
 * captions and compression codes are tied together by their index alone, so the three lists must
 * keep the same order and length.
 */
#include "core/widgets/VTimgcvtDialogs.h"

#include "core/widgets/ButtonEditDialogs.h"
#include "core/MyUtls.h"
#include "core/VTimgcvtOption.h"
#include "core/widgets/VtLang.h"
#include "core/vtDebug.h"
#include "platform/ui/DialogService.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <climits>

namespace {

// Entry i is the caption for kOptionCompressionCodes[i]; moving a caption without its code would
// make the button select another compression.
const char* const kRadioCaptions[] = {"Domyślna", "Brak", "CCITT FAX 3", "CCITT FAX 3 (Modified Huffman)",
                                      "PackBits", "CCITT FAX 4", "JPEG", "LZW"};

// Finds the button index for a compression code; -1 tells the caller that no button stands for it.
int IndexOfCode(int code)
{
    for (int i = 0; i < 8; ++i)
        if (kOptionCompressionCodes[i] == code)
            return i;
    return -1;
}

} // namespace

TVtImgCvtOptionFrm::TVtImgCvtOptionFrm()
    : ui::Form(nullptr, QStringLiteral("VtImgCvtOptionFrm"), QStringLiteral("TVtImgCvtOptionFrm"))
{
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowTitle(TranslateMsg(QStringLiteral("Options"), QStringLiteral("Opcje")));
    auto* layout = new QVBoxLayout(this);
    PageControl1 = Add(new QTabWidget(this), QStringLiteral("PageControl1"), QStringLiteral("TPageControl"));
    layout->addWidget(PageControl1);

    TabSheetTIF = Add(new QWidget, QStringLiteral("TabSheet1"), QStringLiteral("TTabSheet"));
    PageControl1->addTab(TabSheetTIF, QStringLiteral("TIF"));
    auto* tifLayout = new QVBoxLayout(TabSheetTIF);
    GroupBox1 = Add(new QGroupBox(TranslateMsg(QStringLiteral("Compression"), QStringLiteral("Kompresja")), TabSheetTIF),
                    QStringLiteral("GroupBox1"), QStringLiteral("TGroupBox"));
    tifLayout->addWidget(GroupBox1);
    auto* radios = new QVBoxLayout(GroupBox1);
    for (int i = 0; i < 8; ++i) {
        RadioButtons[size_t(i)] = Add(new QRadioButton(QString::fromUtf8(kRadioCaptions[i]), GroupBox1),
                                      QStringLiteral("RadioButton%1").arg(i + 1), QStringLiteral("TRadioButton"));
        radios->addWidget(RadioButtons[size_t(i)]);
    }
    // Only the first two captions are looked up in the language file; the others are names of
    // methods and stay as they are in the table.
    RadioButtons[0]->setText(TranslateMsg(QStringLiteral("Default2"), QString::fromUtf8("Domyślna")));
    RadioButtons[1]->setText(TranslateMsg(QStringLiteral("None"), QStringLiteral("Brak")));
    RadioButtons[0]->setChecked(true);

    TabSheetJPG = Add(new QWidget, QStringLiteral("TabSheet2"), QStringLiteral("TTabSheet"));
    PageControl1->addTab(TabSheetJPG, QStringLiteral("JPG"));
    auto* jpgLayout = new QHBoxLayout(TabSheetJPG);
    LabelQuality = Add(new QLabel(TranslateMsg(QStringLiteral("Quality"), QString::fromUtf8("Jakość")), TabSheetJPG),
                       QStringLiteral("Label1"), QStringLiteral("TLabel"));
    SpinEditJPG = Add(new QSpinBox(TabSheetJPG), QStringLiteral("SpinEditJPG"), QStringLiteral("TSpinEdit"));
    // The range has to be widened before the value is set: a QSpinBox starts with 0 to 99 and
    // would cut 100 down to 99.
    SpinEditJPG->setRange(INT_MIN, INT_MAX);
    SpinEditJPG->setValue(100);
    jpgLayout->addWidget(LabelQuality);
    jpgLayout->addWidget(SpinEditJPG, 1);

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    buttons->addStretch();
    BitBtnOK = Add(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("BitBtn1"), QStringLiteral("TBitBtn"));
    BitBtnOK->setDefault(true);
    BitBtnCancel = Add(new QPushButton(QStringLiteral("Anuluj"), this), QStringLiteral("BitBtn2"), QStringLiteral("TBitBtn"));
    ui::SetModalResult(BitBtnCancel, ui::mrCancel);
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    // ShowImageOptions reads this flag after the form closes, so only a click on OK counts as
    // consent; Cancel or closing the window leaves it false.
    connect(BitBtnOK, &QPushButton::clicked, this, [this] { modalresult_ = true; });
    ui::SetModalResult(BitBtnOK, ui::mrOk);
}

// Maps the checked button back to its code by index; 0 is the answer when no button is checked.
int TVtImgCvtOptionFrm::CheckedCompression() const
{
    for (int i = 0; i < 8; ++i)
        if (RadioButtons[size_t(i)]->isChecked())
            return kOptionCompressionCodes[i];
    return 0;
}

bool ShowImageOptions(int kind, TPixelFormat format, bool showDefault, bool bitmapKnown, TIMG_FILE_INFO& info)
{
    if (kind != 2 && kind != 3)
        return false;
    TVtImgCvtOptionFrm form;
    // The page of the other kind is taken out. QTabWidget does not delete a removed page, so the
    // pointers to its controls stay valid.
    form.PageControl1->removeTab(form.PageControl1->indexOf(kind == 2 ? form.TabSheetJPG : form.TabSheetTIF));
    const bool winXP = ImageConverterSettings.WinXPmode;
    if (kind == 2) {
        // Buttons are disabled by pixel format only when there is a bitmap to judge by; otherwise
        // all eight stay visible and enabled.
        if (bitmapKnown) {
            form.RadioButtons[0]->setVisible(showDefault);
            for (int i = 0; i < 8; ++i)
                form.RadioButtons[size_t(i)]->setEnabled(TiffCompressionEnabled(kOptionCompressionCodes[i], format, winXP));
        }
        const int preselected = PreselectedTiffCompression(info.Compression, showDefault, bitmapKnown, format, winXP);
        // A code without a button leaves the constructor's choice, the first button, checked.
        if (const int i = IndexOfCode(preselected); i >= 0)
            form.RadioButtons[size_t(i)]->setChecked(true);
    } else {
        // Zero or a negative quality counts as not set: 85 is shown as 85, while 0 shows the
        // default of the converter settings.
        form.SpinEditJPG->setValue(info.JPEGQuality > 0 ? info.JPEGQuality : ImageConverterSettings.DefaultJPEGQuality);
    }
    ui::ShowModal(form);
    // Nothing has been written to info up to here, so a cancelled form leaves the caller's options
    // as they were.
    if (!form.modalresult_)
        return false;
    if (kind == 2)
        info.Compression = form.CheckedCompression();
    else
        info.JPEGQuality = form.SpinEditJPG->value();
    return true;
}

// Prepares the save dialog from the given name, lets the Options button edit a copy of the
// options, and hands name and options back only after Execute succeeds. A null bitmap and an empty
// one are treated alike: the name and options can still be chosen, but nothing is written.
bool SaveImageAsDialog(const Bitmap* bitmap, QString& fileName, bool saveNow, TIMG_FILE_INFO& info)
{
    const bool haveBitmap = bitmap && !bitmap->IsNull();
    TButtonEditSaveDialog dialog;
    dialog.EditVisible = false;
    dialog.ButtonCaption = TranslateMsg(QStringLiteral("Options"), QStringLiteral("Opcje"));
    dialog.ButtonWidth = 100;
    dialog.ShowPlacesBar = true;
    dialog.OverwritePrompt = true;
    // A bare name says nothing about a folder, so InitialDir is set only when the name holds a
    // path separator.
    if (fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')))
        dialog.InitialDir = QFileInfo(fileName).absolutePath();
    dialog.FileName = FileNameNoExt(fileName);
    dialog.Filter = ImageSaveFilter(haveBitmap ? bitmap : nullptr);

    const QString ext = QFileInfo(fileName).suffix();
    dialog.FilterIndex = 1;
    // Filter entries count from 1, and the first empty extension ends the list. Entry 1 is the
    // fallback and need not be compared: for "plan.TIF" with tif as the third entry, n = 2 fails,
    // n = 3 matches regardless of case and FilterIndex becomes 3.
    for (int n = 2; !FilterExtension(dialog.Filter, n).isEmpty(); ++n)
        if (!ext.isEmpty() && FilterExtension(dialog.Filter, n).compare(ext, Qt::CaseInsensitive) == 0) {
            dialog.FilterIndex = n;
            break;
        }
    dialog.DefaultExt = FilterExtension(dialog.Filter, dialog.FilterIndex);
    // Keeps the default extension in step with the chosen type, also in the QFileDialog already
    // open, so that a name typed without an extension gets the new one.
    dialog.OnTypeChange = [&dialog] {
        dialog.DefaultExt = FilterExtension(dialog.Filter, dialog.FilterIndex);
        if (QFileDialog* open = dialog.Dialog())
            open->setDefaultSuffix(dialog.DefaultExt);
    };

    // Options can be confirmed and the save dialog cancelled afterwards; the copy keeps such
    // changes from the caller. It also lives across several clicks on Options, so the form reopens
    // with the last choice.
    TIMG_FILE_INFO work = info;
    const TPixelFormat format = haveBitmap ? bitmap->PixelFormat() : pf1bit;
    dialog.OnButtonClick = [&](TButtonEditSaveDialog* sender) {
        const QString typeExt = FilterExtension(sender->Filter, sender->FilterIndex).toLower();
        // Only the exact extensions "tif" and "jpg", compared in lower case, have options; for any
        // other type the button does nothing.
        const int kind = typeExt == QLatin1String("tif") ? 2 : typeExt == QLatin1String("jpg") ? 3 : 0;
        if (kind)
            ShowImageOptions(kind, format, true, haveBitmap, work);
    };
    if (!dialog.Execute())
        return false;
    fileName = dialog.FileName;
    info = work;
    if (saveNow && haveBitmap) {
        // A failed write is only logged. The function still answers true, because its result tells
        // that the user confirmed, not that the file exists.
        const int result = SaveImageFile(*bitmap, fileName, info);
        if (result != imgcvt::Done)
            DebugLog(QStringLiteral("Save as %1: result %2").arg(fileName).arg(result));
    }
    return true;
}
