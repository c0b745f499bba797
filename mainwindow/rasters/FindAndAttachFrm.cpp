/*
 * Builds the search window in code, keeps its OK button in step with what is entered, and hands
 * the ticked choices on as one record. Clicks on the check boxes and changes of the folder text
 * arrive at CheckBoxBMPClick, and every showing arrives at FormShow; both lead to UpdateOkButton.
 * The caller shows the window modally and, after mrOk, takes the file types and georeference kinds
 * through Choice(), but reads the folder, the pointing mode and the repeat tick straight from the
 * widgets. The object outlives a showing, so its state carries over to the next one.
 */
#include "mainwindow/rasters/FindAndAttachFrm.h"

#include "platform/ui/DialogService.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

TFindAndAttachFrm::TFindAndAttachFrm(QWidget* parent)
    : ui::Form(parent, QStringLiteral("FindAndAttachFrm"), QStringLiteral("TFindAndAttachFrm"))
{
    setWindowTitle(QStringLiteral("Znajdź i dołącz rastry przez wskazanie"));
    SetShownHookEnabled(false); // translated once, when it is made
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    const auto group = [this](const char* name, const char* caption) {
        return Add(new QGroupBox(QString::fromUtf8(caption), this), QLatin1String(name), QStringLiteral("TGroupBox"));
    };
    // The tick is set before the signal is connected, and QCheckBox::clicked comes from the user's
    // clicks, not from setChecked. So UpdateOkButton cannot run while the constructor is still
    // making the widgets that it dereferences. Connecting toggled instead would need care with
    // that order.
    const auto check = [this](QWidget* parent, const char* name, const char* caption, bool checked) {
        auto* b = Add(new QCheckBox(QString::fromUtf8(caption), parent), QLatin1String(name), QStringLiteral("TCheckBox"));
        b->setChecked(checked);
        connect(b, &QCheckBox::clicked, this, &TFindAndAttachFrm::CheckBoxBMPClick);
        return b;
    };
    auto* layout = new QVBoxLayout(this);

    GroupBoxFilesLocation = group("GroupBoxFilesLocation", "Lokalizacja plików");
    auto* location = new QGridLayout(GroupBoxFilesLocation);
    LabelFolder = Add(new QLabel(QStringLiteral("Folder:"), GroupBoxFilesLocation), QStringLiteral("LabelFolder"),
                      QStringLiteral("TLabel"));
    EditFolder = Add(new QLineEdit(GroupBoxFilesLocation), QStringLiteral("EditFolder"), QStringLiteral("TDirectoryEdit"));
    EditFolder->setMinimumWidth(320);
    // textChanged also fires for setText, so a folder put in by BrowseFolder or by the caller
    // refreshes the OK button too. For the same reason no text may be set here in the constructor
    // before BitBtnOK and the check boxes exist.
    connect(EditFolder, &QLineEdit::textChanged, this, &TFindAndAttachFrm::CheckBoxBMPClick);
    EditFolderBrowse = new QToolButton(GroupBoxFilesLocation);
    EditFolderBrowse->setText(QStringLiteral("..."));
    connect(EditFolderBrowse, &QToolButton::clicked, this, &TFindAndAttachFrm::BrowseFolder);
    // This tick has no part in the OK test; it is connected to the same slot just because the
    // helper connects what it makes.
    CheckBoxSubfolders = check(GroupBoxFilesLocation, "CheckBoxSubfolders", "Uwzględnij podfoldery", false);
    location->addWidget(LabelFolder, 0, 0);
    location->addWidget(EditFolder, 0, 1);
    location->addWidget(EditFolderBrowse, 0, 2);
    location->addWidget(CheckBoxSubfolders, 1, 1, 1, 2);
    layout->addWidget(GroupBoxFilesLocation);

    auto* kinds = new QHBoxLayout;
    GroupBoxFileType = group("GroupBoxFileType", "Typy plików");
    auto* types = new QVBoxLayout(GroupBoxFileType);
    CheckBoxBMP = check(GroupBoxFileType, "CheckBoxBMP", "BMP", true);
    CheckBoxTIF = check(GroupBoxFileType, "CheckBoxTIF", "TIF", true);
    CheckBoxJPG = check(GroupBoxFileType, "CheckBoxJPG", "JPG", true);
    CheckBoxPNG = check(GroupBoxFileType, "CheckBoxPNG", "PNG", true);
    for (QCheckBox* b : {CheckBoxBMP, CheckBoxTIF, CheckBoxJPG, CheckBoxPNG})
        types->addWidget(b);
    kinds->addWidget(GroupBoxFileType);
    GroupBoxGeoreferenceType = group("GroupBoxGeoreferenceType", "Rodzaje georeferencji");
    auto* georefs = new QVBoxLayout(GroupBoxGeoreferenceType);
    CheckBoxWordFile = check(GroupBoxGeoreferenceType, "CheckBoxWordFile", "WordFile", true);
    CheckBoxGeoTIFF = check(GroupBoxGeoreferenceType, "CheckBoxGeoTIFF", "GeoTIFF", false);
    CheckBoxGEO = check(GroupBoxGeoreferenceType, "CheckBoxGEO", "GEO", false);
    for (QCheckBox* b : {CheckBoxWordFile, CheckBoxGeoTIFF, CheckBoxGEO})
        georefs->addWidget(b);
    georefs->addStretch();
    kinds->addWidget(GroupBoxGeoreferenceType);
    layout->addLayout(kinds);

    GroupBoxMode = group("GroupBoxMode", "Tryb");
    auto* mode = new QVBoxLayout(GroupBoxMode);
    RadioButtonRect = Add(new QRadioButton(QStringLiteral("Wskazanie prostokątnego obszaru"), GroupBoxMode),
                          QStringLiteral("RadioButtonRect"), QStringLiteral("TRadioButton"));
    // Both radio buttons have GroupBoxMode as parent, which makes them exclusive in Qt. One of
    // them is checked from the start, so the caller need only read RadioButtonPoint to know the
    // mode.
    RadioButtonRect->setChecked(true);
    RadioButtonPoint = Add(new QRadioButton(QStringLiteral("Wskazanie punktu"), GroupBoxMode),
                           QStringLiteral("RadioButtonPoint"), QStringLiteral("TRadioButton"));
    CheckBoxRepeating = check(GroupBoxMode, "CheckBoxRepeating", "Powtarzanie", false);
    for (QWidget* w : std::initializer_list<QWidget*>{RadioButtonRect, RadioButtonPoint, CheckBoxRepeating})
        mode->addWidget(w);
    layout->addWidget(GroupBoxMode);

    BitBtnOK = Add(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("BitBtnOK"), QStringLiteral("TBitBtn"));
    BitBtnOK->setDefault(true);
    ui::SetModalResult(BitBtnOK, ui::mrOk);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    layout->addLayout(buttons);
    // The window takes the size hint of its layout and cannot be resized, so the minimum width of
    // EditFolder helps to decide how wide it is.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TFindAndAttachFrm::UpdateOkButton()
{
    // One tick in each of the two groups is enough: PNG with GEO passes, while all four file types
    // without a georeference kind do not.
    const bool type = CheckBoxBMP->isChecked() || CheckBoxTIF->isChecked() || CheckBoxJPG->isChecked() ||
                      CheckBoxPNG->isChecked();
    const bool georef = CheckBoxWordFile->isChecked() || CheckBoxGeoTIFF->isChecked() || CheckBoxGEO->isChecked();
    const QString folder = EditFolder->text();
    // The disk is asked at each change of the text. While "C:/maps" is being typed, "C:/ma"
    // disables the button unless such a folder exists as well. The caller repeats the folder test
    // after the window closes, because the folder can vanish in between.
    BitBtnOK->setEnabled(type && georef && !folder.isEmpty() && QFileInfo(folder).isDir());
}

void TFindAndAttachFrm::CheckBoxBMPClick()
{
    UpdateOkButton();
}

// The constructor leaves the OK button untested, and between two uses the remembered folder may
// have been deleted, so the state is worked out again whenever the window is shown.
void TFindAndAttachFrm::FormShow()
{
    UpdateOkButton();
}

void TFindAndAttachFrm::showEvent(QShowEvent* event)
{
    ui::Form::showEvent(event);
    FormShow();
}

// Fills in the ticks alone. The captions and the caption callback of the record are added by the
// caller before the worker starts. WorldFile comes from the box spelled CheckBoxWordFile.
TFindRastersChoice TFindAndAttachFrm::Choice() const
{
    TFindRastersChoice c;
    c.Subfolders = CheckBoxSubfolders->isChecked();
    c.BMP = CheckBoxBMP->isChecked();
    c.TIF = CheckBoxTIF->isChecked();
    c.JPG = CheckBoxJPG->isChecked();
    c.PNG = CheckBoxPNG->isChecked();
    c.WorldFile = CheckBoxWordFile->isChecked();
    c.GeoTIFF = CheckBoxGeoTIFF->isChecked();
    c.GEO = CheckBoxGEO->isChecked();
    return c;
}

void TFindAndAttachFrm::BrowseFolder()
{
    QFileDialog dialog(this, LabelFolder->text(), EditFolder->text());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // Cancelling leaves the typed folder as it was, and the test for an empty selection protects
    // first(). Setting the text is enough to refresh the OK button, through textChanged.
    if (ui::ShowModal(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        EditFolder->setText(dialog.selectedFiles().first());
}
