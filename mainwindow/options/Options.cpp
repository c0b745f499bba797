#include "mainwindow/options/Options.h"

#include "core/AppIniFile.h"
#include "core/IniFile.h"
#include "core/MessageText.h"
#include "core/VTimgcvt.h"
#include "core/widgets/VTimgcvtDialogs.h"
#include "platform/os/ProfileFile.h"
#include "platform/ui/DialogService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A spin edit left empty takes its smallest value, as a person who cleared it expects.
class TSpinEdit final : public QSpinBox {
public:
    using QSpinBox::QSpinBox;
    void fixup(QString& input) const override
    {
        if (input.trimmed().isEmpty())
            input = QString::number(minimum());
        else
            QSpinBox::fixup(input);
    }
};

} // namespace

TOptionsFrm::TOptionsFrm(TMainOptions& values, bool panelTopVisible, QWidget* parent)
    : ui::Form(parent, QStringLiteral("OptionsFrm"), QStringLiteral("TOptionsFrm")), values_(values),
      panelTopVisible_(panelTopVisible)
{
    setWindowTitle(QStringLiteral("Opcje"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    resize(444, 315);
    auto* layout = new QVBoxLayout(this);
    PageControl1 = Add(new QTabWidget(this), QStringLiteral("PageControl1"), QStringLiteral("TPageControl"));
    layout->addWidget(PageControl1, 1);

    const auto check = [this](QWidget* parent, QLayout* into, const char* name, const char* caption) {
        auto* box = Add(new QCheckBox(QString::fromUtf8(caption), parent), QLatin1String(name), QStringLiteral("TCheckBox"));
        into->addWidget(box);
        return box;
    };
    const auto radio = [this](QWidget* parent, QLayout* into, const char* name, const char* caption) {
        auto* button = Add(new QRadioButton(QString::fromUtf8(caption), parent), QLatin1String(name),
                           QStringLiteral("TRadioButton"));
        into->addWidget(button);
        return button;
    };
    const auto group = [this](QWidget* parent, QLayout* into, const char* name, const QString& caption) {
        auto* box = Add(new QGroupBox(caption, parent), QLatin1String(name), QStringLiteral("TGroupBox"));
        into->addWidget(box);
        return std::pair{box, new QVBoxLayout(box)};
    };
    const auto page = [this](const char* name, const char* caption) {
        auto* sheet = Add(new QWidget(PageControl1), QLatin1String(name), QStringLiteral("TTabSheet"));
        PageControl1->addTab(sheet, QString::fromUtf8(caption));
        return std::pair{sheet, new QVBoxLayout(sheet)};
    };

    {
        auto [sheet, l] = page("TabSheet1", "Ogólne");
        CheckBoxAutoinvertRaster = check(sheet, l, "CheckBoxAutoinvertRaster", "Automatycznie wykonaj inwersję rastrów monochromatycznych");
        CheckBoxAutoSaveGeoRef = check(sheet, l, "CheckBoxAutoSaveGeoRef", "Automatycznie zapisz georeferencje");
        CheckBoxAutoSaveReport = check(sheet, l, "CheckBoxAutoSaveReport", "Automatycznie zapisz raport z kalibracji");
        CheckBoxEnableFastC = check(sheet, l, "CheckBoxEnableFastC", "Optymalizacja kalibracji");
        CheckBoxEnableFastC->setToolTip(QStringLiteral("Użycie tej opcji może znacznie przyśpieszyć proces kalibracji,\n"
                                                       "kosztem minimalnej utraty jakości i dokładności."));
        CheckBoxClassicSheetsmith = check(sheet, l, "CheckBoxClassicSheetsmith", "Pokaż klasyczny pasek narzędzi (jak w Sheetsmithu v1)");
        auto [box, g] = group(sheet, l, "GroupBox4",
                              QStringLiteral("Automatyczne pobieranie danych kalibracji po kliknięciu przycisku \"Kalibruj\""));
        RadioButtonAutoReadCP[0] = radio(box, g, "RadioButtonAutoReadCP1", "Nigdy");
        RadioButtonAutoReadCP[1] = radio(box, g, "RadioButtonAutoReadCP2", "Tylko wtedy, gdy tabelka jest pusta");
        RadioButtonAutoReadCP[2] = radio(box, g, "RadioButtonAutoReadCP3", "Zawsze");
        l->addStretch();
    }
    {
        auto [sheet, l] = page("TabSheet2", "Pobieranie danych kalibracji");
        auto [kinds, k] = group(sheet, l, "GroupBox2", QStringLiteral("Rodzaj elementów"));
        RadioButtonUseLines = radio(kinds, k, "RadioButtonUseLines", "Linie");
        RadioButtonUseTexts = radio(kinds, k, "RadioButtonUseTexts", "Teksty");
        auto* formats = new QHBoxLayout;
        LabelTextsFormats = Add(new QLabel(QStringLiteral("Format tekstów:"), kinds), QStringLiteral("LabelTextsFormats"),
                                QStringLiteral("TLabel"));
        ComboBoxReadCPTextsFormats = Add(new QComboBox(kinds), QStringLiteral("ComboBoxReadCPTextsFormats"),
                                         QStringLiteral("TComboBox"));
        ComboBoxReadCPTextsFormats->addItems({QStringLiteral("1 -> 1 , 2 -> 2 , A -> A , B -> B"),
                                              QStringLiteral("1a -> 1b , 2a -> 2b , Xa -> Xb")});
        formats->addWidget(LabelTextsFormats);
        formats->addWidget(ComboBoxReadCPTextsFormats, 1);
        k->addLayout(formats);
        connect(RadioButtonUseLines, &QRadioButton::clicked, this, &TOptionsFrm::RadioButtonUseLinesClick);
        connect(RadioButtonUseTexts, &QRadioButton::clicked, this, &TOptionsFrm::RadioButtonUseLinesClick);
        auto [scope, s] = group(sheet, l, "GroupBox1", QStringLiteral("Zakres"));
        RadioButtoneadCPUseLastEditingLayer = radio(scope, s, "RadioButtoneadCPUseLastEditingLayer", "Użyj ostatniej edytowanej warstwy");
        RadioButtoneadCPUseSelectedElements = radio(scope, s, "RadioButtoneadCPUseSelectedElements", "Użyj zaznaczonych elementów");
        CheckBoxReadCPIgnorePoinstOutsideRaster = check(scope, s, "CheckBoxReadCPIgnorePoinstOutsideRaster",
                                                        "Ignoruj punkty znajdujące się poza rastrem");
        auto [order, o] = group(sheet, l, "GroupBox3", QStringLiteral("Kolejność punktów"));
        RadioButtonReadCPFirstAtRaster = radio(order, o, "RadioButtonReadCPFirstAtRaster", "Pierwszy na rastrze, drugi na rysunku");
        RadioButtonReadCPFirstAtDrawing = radio(order, o, "RadioButtonReadCPFirstAtDrawing", "Pierwszy na rysunku, drugi na rastrze");
        CheckBoxReadCPClearTableBefore = check(sheet, l, "CheckBoxReadCPClearTableBefore", "Wyczyść tabelkę przed pobraniem");
        l->addStretch();
    }
    {
        auto [sheet, l] = page("TabSheet3", "Zapis rastrów");
        const auto tifGroup = group(sheet, l, "GroupBox5", QStringLiteral("TIF"));
        QWidget* const tif = tifGroup.first; // plain variables: clang before 16 captures no bindings
        auto* const t = tifGroup.second;
        const auto compressionRow = [&](const char* labelName, const char* caption, const char* valueName,
                                        const char* buttonName) {
            auto* row = new QHBoxLayout;
            row->addWidget(Add(new QLabel(QString::fromUtf8(caption), tif), QLatin1String(labelName), QStringLiteral("TLabel")));
            auto* value = Add(new QLabel(tif), QLatin1String(valueName), QStringLiteral("TLabel"));
            row->addWidget(value, 1);
            auto* change = Add(new QPushButton(QStringLiteral("Zmień..."), tif), QLatin1String(buttonName), QStringLiteral("TButton"));
            row->addWidget(change);
            t->addLayout(row);
            return std::pair{value, change};
        };
        auto [mono, monoButton] = compressionRow("Label1", "Domyślna kompresja dla rastrów czarno-białych:",
                                                 "LabelDefaultTIFFCompressionMono", "Button2");
        auto [color, colorButton] = compressionRow("Label2", "Domyślna kompresja dla rastrów kolorowych:",
                                                   "LabelDefaultTIFFCompressionColor", "Button1");
        LabelDefaultTIFFCompressionMono = mono;
        LabelDefaultTIFFCompressionColor = color;
        connect(monoButton, &QPushButton::clicked, this, &TOptionsFrm::Button2Click);
        connect(colorButton, &QPushButton::clicked, this, &TOptionsFrm::Button1Click);
        auto [jpg, j] = group(sheet, l, "GroupBox6", QStringLiteral("JPG"));
        auto* row = new QHBoxLayout;
        row->addWidget(Add(new QLabel(QStringLiteral("Domyślny współczynnik jakości (1-100) :"), jpg), QStringLiteral("Label3"),
                           QStringLiteral("TLabel")));
        SpinEditDefaultJPEGQuality = Add(new TSpinEdit(jpg), QStringLiteral("SpinEditDefaultJPEGQuality"), QStringLiteral("TSpinEdit"));
        SpinEditDefaultJPEGQuality->setRange(1, 100);
        SpinEditDefaultJPEGQuality->setSingleStep(10);
        row->addWidget(SpinEditDefaultJPEGQuality);
        j->addLayout(row);
        auto [setup, u] = group(sheet, l, "GroupBox7", QStringLiteral("Podczas zapisywania plików rastrowych użyj: "));
        RadioButtonUseDefaultImageSetup = radio(setup, u, "RadioButtonUseDefaultImageSetup", "domyślnych ustawień zapisu (jak wyżej)");
        RadioButtonUseOryginalImageSetup = radio(setup, u, "RadioButtonUseOryginalImageSetup",
                                                 "takich samych ustawień jak w oryginalnych plikach");
        l->addStretch();
    }
    {
        auto [sheet, l] = page("TabSheet4", "Edycja rastrów");
        CheckBoxShowRasterEditingWarnings = check(sheet, l, "CheckBoxShowRasterEditingWarnings", "Wyświetlaj ostrzeżenia podczas edycji rastrów");
        CheckBoxEditReplaceOriginalFile = check(sheet, l, "CheckBoxEditReplaceOriginalFile", "Zastąp oryginalny plik po edycji rastra");
        CheckBoxResizeAfterCrop = check(sheet, l, "CheckBoxResizeAfterCrop", "Podczas przycinania rozciągnij raster do ramki wycięcia");
        CheckBoxResizeAfterCrop->setToolTip(
            QStringLiteral("Jeśli włączone, raster po przycięciu jest w miarę możliwości dopasowany do ramki wycięcia, kosztem "
                           "nieznacznego przemieszczenia treści rastra.\nJeśli wyłączone, po przycięciu treść rastra pozostaje "
                           "na swoim miejscu, lecz raster może nie pasować idealnie do ramki wycięcia.\nW obu przypadkach "
                           "różnice są mniejsze od jednego piksela."));
        auto [editor, e] = group(sheet, l, "GroupBoxExternalEditor", QStringLiteral("Zewnętrzny edytor"));
        RadioButtonExternalEditorPaint = radio(editor, e, "RadioButtonExternalEditorPaint", "Windows Paint");
        RadioButtonExternalEditorWindowsDefault = radio(editor, e, "RadioButtonExternalEditorWindowsDefault",
                                                        "Domyślny Windows dla plików BMP");
        auto* row = new QHBoxLayout;
        RadioButtonExternalEditorUser = Add(new QRadioButton(QStringLiteral("Własny:"), editor),
                                            QStringLiteral("RadioButtonExternalEditorUser"), QStringLiteral("TRadioButton"));
        EditExternalEditor = Add(new QLineEdit(editor), QStringLiteral("EditExternalEditor"), QStringLiteral("TJvFilenameEdit"));
        auto* browse = Add(new QToolButton(editor), QStringLiteral("EditExternalEditorButton"), QStringLiteral("TSpeedButton"));
        browse->setText(QStringLiteral("..."));
        row->addWidget(RadioButtonExternalEditorUser);
        row->addWidget(EditExternalEditor, 1);
        row->addWidget(browse);
        e->addLayout(row);
        connect(EditExternalEditor, &QLineEdit::textChanged, this, &TOptionsFrm::EditExternalEditorChange);
        connect(browse, &QToolButton::clicked, this, &TOptionsFrm::BrowseExternalEditor);
        l->addStretch();
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BitBtn1 = Add(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("BitBtn1"), QStringLiteral("TBitBtn"));
    BitBtn2 = Add(new QPushButton(QStringLiteral("Anuluj"), this), QStringLiteral("BitBtn2"), QStringLiteral("TBitBtn"));
    BitBtn1->setDefault(true);
    // The values are taken before the button closes the window.
    connect(BitBtn1, &QPushButton::clicked, this, &TOptionsFrm::BitBtn1Click);
    ui::SetModalResult(BitBtn1, ui::mrOk);
    ui::SetModalResult(BitBtn2, ui::mrCancel);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);
    PageControl1->setCurrentIndex(0);
}

void TOptionsFrm::showEvent(QShowEvent* event)
{
    ui::Form::showEvent(event);
    FormShow();
}

void TOptionsFrm::FormShow()
{
    const TMainOptions& v = values_;
    CheckBoxAutoinvertRaster->setChecked(v.autoinvras);
    CheckBoxAutoSaveGeoRef->setChecked(v.AutoSaveGeoRef);
    CheckBoxAutoSaveReport->setChecked(v.AutoSaveReport);
    CheckBoxEnableFastC->setChecked(v.EnableFastC);
    CheckBoxClassicSheetsmith->setChecked(panelTopVisible_);
    for (int i = 0; i < 3; ++i)
        RadioButtonAutoReadCP[i]->setChecked(v.AutoReadCP == i + 1);
    RadioButtonUseLines->setChecked(v.ReadCPElmMode == 1);
    RadioButtonUseTexts->setChecked(v.ReadCPElmMode == 2);
    ComboBoxReadCPTextsFormats->setCurrentIndex(v.ReadCPTextsFormats);
    (v.ReadCPUseLastEditingLayer ? RadioButtoneadCPUseLastEditingLayer : RadioButtoneadCPUseSelectedElements)->setChecked(true);
    CheckBoxReadCPIgnorePoinstOutsideRaster->setChecked(v.ReadCPIgnorePoinstOutsideRaster);
    (v.ReadCPFirstAtRaster ? RadioButtonReadCPFirstAtRaster : RadioButtonReadCPFirstAtDrawing)->setChecked(true);
    CheckBoxReadCPClearTableBefore->setChecked(v.ReadCPClearTableBefore);
    (v.UseDefaultImageSetup ? RadioButtonUseDefaultImageSetup : RadioButtonUseOryginalImageSetup)->setChecked(true);
    CheckBoxShowRasterEditingWarnings->setChecked(v.ShowRasterEditingWarnings);
    CheckBoxEditReplaceOriginalFile->setChecked(v.EditReplaceOriginalFile);
    CheckBoxResizeAfterCrop->setChecked(v.ResizeAfterCrop);
    QRadioButton* kinds[] = {RadioButtonExternalEditorPaint, RadioButtonExternalEditorWindowsDefault,
                             RadioButtonExternalEditorUser};
    kinds[std::clamp(v.ExternalEditType, 0, 2)]->setChecked(true);
    {
        // The rule runs once below, not for the text set here.
        const QSignalBlocker quiet(EditExternalEditor);
        EditExternalEditor->setText(v.ExternalEditPath);
    }
    RadioButtonUseLinesClick();
    WorkingCompressionMono = v.DefaultTIFFCompressionMono;
    WorkingCompressionColor = v.DefaultTIFFCompressionColor;
    ShowCompressionNames();
    SpinEditDefaultJPEGQuality->setValue(v.DefaultJPEGQuality);
    EditExternalEditorChange();
}

void TOptionsFrm::RadioButtonUseLinesClick()
{
    const bool texts = RadioButtonUseTexts->isChecked();
    ComboBoxReadCPTextsFormats->setEnabled(texts);
    LabelTextsFormats->setEnabled(texts);
}

void TOptionsFrm::ShowCompressionNames()
{
    LabelDefaultTIFFCompressionMono->setText(TiffCompressionName(WorkingCompressionMono));
    LabelDefaultTIFFCompressionColor->setText(TiffCompressionName(WorkingCompressionColor));
}

bool TOptionsFrm::ChangeCompression(int& code, bool mono)
{
    TIMG_FILE_INFO info;
    info.Compression = code;
    if (!ShowImageOptions(2, mono ? pf1bit : pf24bit, false, true, info))
        return false;
    code = info.Compression;
    ShowCompressionNames();
    return true;
}

void TOptionsFrm::Button1Click()
{
    ChangeCompression(WorkingCompressionColor, false);
}

void TOptionsFrm::Button2Click()
{
    ChangeCompression(WorkingCompressionMono, true);
}

void TOptionsFrm::EditExternalEditorChange()
{
    if (IsExternalEditorProgram(EditExternalEditor->text())) {
        RadioButtonExternalEditorUser->setEnabled(true);
        return;
    }
    if (RadioButtonExternalEditorUser->isChecked())
        RadioButtonExternalEditorPaint->setChecked(true);
    RadioButtonExternalEditorUser->setEnabled(false);
}

void TOptionsFrm::BrowseExternalEditor()
{
    ui::DialogRequest request;
    request.filter = QStringLiteral("Program (*)|*");
    request.value = EditExternalEditor->text();
    const QString path = ui::OpenFileDialog(request);
    if (!path.isEmpty())
        EditExternalEditor->setText(path);
}

void TOptionsFrm::BitBtn1Click()
{
    TMainOptions& v = values_;
    v.autoinvras = CheckBoxAutoinvertRaster->isChecked();
    v.AutoSaveGeoRef = CheckBoxAutoSaveGeoRef->isChecked();
    v.AutoSaveReport = CheckBoxAutoSaveReport->isChecked();
    v.EnableFastC = CheckBoxEnableFastC->isChecked();
    v.ClassicSheetsmith = CheckBoxClassicSheetsmith->isChecked();
    for (int i = 0; i < 3; ++i)
        if (RadioButtonAutoReadCP[i]->isChecked())
            v.AutoReadCP = i + 1;
    if (RadioButtonUseLines->isChecked())
        v.ReadCPElmMode = 1;
    else if (RadioButtonUseTexts->isChecked())
        v.ReadCPElmMode = 2;
    v.ReadCPTextsFormats = ComboBoxReadCPTextsFormats->currentIndex();
    v.ReadCPUseLastEditingLayer = RadioButtoneadCPUseLastEditingLayer->isChecked();
    v.ReadCPIgnorePoinstOutsideRaster = CheckBoxReadCPIgnorePoinstOutsideRaster->isChecked();
    v.ReadCPFirstAtRaster = RadioButtonReadCPFirstAtRaster->isChecked();
    v.ReadCPClearTableBefore = CheckBoxReadCPClearTableBefore->isChecked();
    v.DefaultTIFFCompressionMono = WorkingCompressionMono;
    v.DefaultTIFFCompressionColor = WorkingCompressionColor;
    v.DefaultJPEGQuality = SpinEditDefaultJPEGQuality->value();
    v.UseDefaultImageSetup = RadioButtonUseDefaultImageSetup->isChecked();
    v.ShowRasterEditingWarnings = CheckBoxShowRasterEditingWarnings->isChecked();
    v.EditReplaceOriginalFile = CheckBoxEditReplaceOriginalFile->isChecked();
    v.ResizeAfterCrop = CheckBoxResizeAfterCrop->isChecked();
    v.ExternalEditType = RadioButtonExternalEditorPaint->isChecked()            ? 0
                         : RadioButtonExternalEditorWindowsDefault->isChecked() ? 1
                                                                                : 2;
    v.ExternalEditPath = EditExternalEditor->text();
    try {
        WriteMainOptions(v);
    } catch (const EIniFileException& e) {
        ui::MessageDlg(AppIniWriteFailure(e), ui::MsgDlgType::Error, ui::mbOK);
    }
}
