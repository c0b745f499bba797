/*
 * Offers three dependent lists, format, colour mode and compression, all read from the lines of
 * the CAD's export format list. A new format refills the colour modes and then the compressions; a
 * new colour mode refills the compressions alone. The constructor must have the lines before it
 * fills the lists, and it throws when there are none. The destructor drops the shared list, so it
 * is fetched again for the next dialog.
 */
#include "mainwindow/rasters/ImgFrmtDlg.h"

#include "cadexchange/CadRasterFormats.h"
#include "cadexchange/ExportFormatsList.h"
#include "platform/ui/DialogService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

TImageFrmtDlg::TImageFrmtDlg() : ui::Form(nullptr, QStringLiteral("ImageFrmtDlg"), QStringLiteral("TImageFrmtDlg"))
{
    setWindowTitle(QStringLiteral("Wybierz format obrazu rastrowego"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    auto* layout = new QVBoxLayout(this);
    const auto list = [&](const char* label, const char* name) {
        layout->addWidget(new QLabel(QString::fromUtf8(label), this));
        auto* box = Add(new QComboBox(this), QLatin1String(name), QStringLiteral("TComboBox"));
        layout->addWidget(box);
        return box;
    };
    CoBoFrmt = list("Format:", "CoBoFrmt");
    CoBoClr = list("Paleta kolorów:", "CoBoClr");
    CoBoCmpr = list("Kompresja:", "CoBoCmpr");
    ChBSaveGeoRef = Add(new QCheckBox(QStringLiteral("Zapisz georeferencje"), this), QStringLiteral("ChBSaveGeoRef"),
                        QStringLiteral("TCheckBox"));
    layout->addWidget(ChBSaveGeoRef);
    auto* buttons = new QHBoxLayout;
    BitBtn1 = Add(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("BitBtn1"), QStringLiteral("TBitBtn"));
    BitBtn2 = Add(new QPushButton(QStringLiteral("Anuluj"), this), QStringLiteral("BitBtn2"), QStringLiteral("TBitBtn"));
    BitBtn1->setDefault(true);
    ui::SetModalResult(BitBtn1, ui::mrOk);
    ui::SetModalResult(BitBtn2, ui::mrCancel);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);
    CoBoFrmt->setFocus();
    // QComboBox::activated reports the user's choices only, not the index changes that Fill makes.
    // Refilling the colour modes therefore does not start the second handler, and the compressions
    // have to be read here explicitly, after the colours.
    connect(CoBoFrmt, &QComboBox::activated, this, [this] {
        ReadImgClr(CoBoFrmt->currentText());
        ReadImgCmpr(CoBoFrmt->currentText(), CoBoClr->currentText());
    });
    connect(CoBoClr, &QComboBox::activated, this,
            [this] { ReadImgCmpr(CoBoFrmt->currentText(), CoBoClr->currentText()); });

    std::optional<QStringList> listed = CadExportFormatsList();
    if (!listed)
        throw std::runtime_error(QStringLiteral("Brak pliku %1").arg(ExportFormatsListFile()).toStdString());
    // From here the order matters: each read uses the current text that the read before it
    // selected.
    lines_ = std::move(*listed);
    ReadImgFrmt();
    ReadImgClr(CoBoFrmt->currentText());
    ReadImgCmpr(CoBoFrmt->currentText(), CoBoClr->currentText());
}

TImageFrmtDlg::~TImageFrmtDlg()
{
    ForgetExportFormatsList();
}

// Selects the first item, so that the next list has a text to depend on. With no items the index
// is -1 and currentText() is empty.
void TImageFrmtDlg::Fill(QComboBox* box, const QStringList& items)
{
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(items.isEmpty() ? -1 : 0);
}

void TImageFrmtDlg::ReadImgFrmt()
{
    Fill(CoBoFrmt, exchange::ListedFormats(lines_));
}

// For a format that is not found, both the colour list and FrmtFltr keep what they had.
void TImageFrmtDlg::ReadImgClr(const QString& format)
{
    QStringList modes;
    QString extension;
    if (!exchange::ListedColourModes(lines_, format, modes, extension))
        return;
    // A format "TIFF" with the extension "tif" gives "TIFF (*.tif)|*.tif", the text and pattern
    // pair of a file dialog filter.
    FrmtFltr = format + QStringLiteral(" (*.") + extension + QStringLiteral(")|*.") + extension;
    Fill(CoBoClr, modes);
}

void TImageFrmtDlg::ReadImgCmpr(const QString& format, const QString& colourMode)
{
    // A colour mode the format lacks has no compressions: none of another format's stay offered.
    QStringList compressions;
    exchange::ListedCompressions(lines_, format, colourMode, compressions);
    Fill(CoBoCmpr, compressions);
}
