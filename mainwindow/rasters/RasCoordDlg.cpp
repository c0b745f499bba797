/*
 * Builds and runs the form in which a user says where a raster goes and how big it is. The method
 * buttons decide whether the typed fields can be used, and the dimension buttons decide which one
 * of them is open for input. Height and top, and width and right edge, are kept in step by change
 * handlers that share the DisableEvents flag, so that one update does not set off the next. On OK
 * the choice is checked first, then the print scale is written back to the caller's variable, and
 * only then does the form close.
 */
#include "mainwindow/rasters/RasCoordDlg.h"

#include "cadlink/CadLink.h"
#include "core/widgets/VeltValEdit.h"
#include "core/widgets/VtLang.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/Glyphs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include <array>

// Creates the controls, then connects them, then sets the starting state. The order matters
// because the handlers use controls that are created late in the constructor. `mapScale` is held
// by reference and must outlive the dialog.
TRasCoordDlgFrm::TRasCoordDlgFrm(int& mapScale, int cadType, QWidget* parent)
    : ui::Form(parent, QStringLiteral("RasCoordDlgFrm"), QStringLiteral("TRasCoordDlgFrm")), mapScale_(mapScale),
      cadType_(cadType)
{
    setWindowTitle(QStringLiteral("Współrzędne i wymiary rastra"));
    auto* layout = new QVBoxLayout(this);
    // Captions contain Polish letters in plain char literals, hence the UTF-8 conversion. The name
    // given to Add is separate from the caption.
    const auto radio = [this](QWidget* parent, const char* name, const char* caption) {
        return Add(new QRadioButton(QString::fromUtf8(caption), parent), QLatin1String(name), QStringLiteral("TRadioButton"));
    };
    // Each field starts at 1. The change signals are connected further down, so this first value
    // triggers no linked update.
    const auto edit = [this](QWidget* parent, const char* name) {
        auto* e = Add(new TValEdit(parent), QLatin1String(name), QStringLiteral("TValEdit"));
        e->SetPrecision(4);
        e->SetValue(1);
        return e;
    };

    RGMetod = Add(new QGroupBox(QStringLiteral("Metoda:"), this), QStringLiteral("RGMetod"), QStringLiteral("TRadioGroup"));
    // The group box stays hidden: the four method buttons are children of the dialog itself and
    // sit directly in its layout. Sharing that parent is what makes them exclude each other, apart
    // from the dimension buttons inside RGDim.
    RGMetod->hide();
    RBUseElm = radio(this, "RBUseElm", "Użyj zaznaczonego elementu");
    RBGetCoord = radio(this, "RBGetCoord", "Wpisz współrzędne i wymiary");
    RBUseGeoref = radio(this, "RBUseGeoref", "Użyj georeferencji");
    RBPickRect = radio(this, "RBPickRect", "Wskaż na rysunku");
    // Checked before the toggled signals are connected, since RGMetodClick would use fields that
    // do not exist yet.
    RBGetCoord->setChecked(true);
    for (QRadioButton* b : {RBUseElm, RBGetCoord, RBUseGeoref, RBPickRect}) {
        layout->addWidget(b);
        // Changing the method toggles two buttons, one off and one on. Reacting only to the one
        // switched on runs the handler once.
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                RGMetodClick();
        });
    }

    auto* corner = new QGridLayout;
    corner->addWidget(new QLabel(QStringLiteral("X dolny:"), this), 0, 0);
    VEXBottom = edit(this, "VEXBottom");
    corner->addWidget(VEXBottom, 0, 1);
    corner->addWidget(new QLabel(QStringLiteral("Y lewy:"), this), 1, 0);
    VEYLeft = edit(this, "VEYLeft");
    corner->addWidget(VEYLeft, 1, 1);
    SpeedButtonGetBasePoint = Add(new QToolButton(this), QStringLiteral("SpeedButtonGetBasePoint"), QStringLiteral("TSpeedButton"));
    ui::SetGlyph(SpeedButtonGetBasePoint, "input-mouse", QStyle::SP_CustomBase, QStringLiteral("Wskaż"));
    SpeedButtonGetBasePoint->setToolTip(QStringLiteral("Wskaż punkt bazowy na rysunku"));
    // Starts disabled; RGMetodClick enables it only for a CAD type other than cadNone and cadOwn.
    SpeedButtonGetBasePoint->setEnabled(false);
    corner->addWidget(SpeedButtonGetBasePoint, 0, 2, 2, 1);
    layout->addLayout(corner);

    RGDim = Add(new QGroupBox(QStringLiteral("Wymiary:"), this), QStringLiteral("RGDim"), QStringLiteral("TRadioGroup"));
    auto* dimLayout = new QGridLayout(RGDim);
    dims_ = new QButtonGroup(this);
    const char* items[] = {"Wysokość", "Szerokość", "X górny", "Y prawy", "DPI wydruku"};
    // The loop index becomes the button id, which DimIndex returns, RGDimClick compares and Choice
    // passes on as dimItem. Reordering the captions therefore means changing those uses too.
    for (int i = 0; i < 5; ++i) {
        auto* b = new QRadioButton(QString::fromUtf8(items[i]), RGDim);
        dims_->addButton(b, i);
        dimLayout->addWidget(b, i, 0);
    }
    // Set before idToggled is connected, because RGDimClick needs the edit fields created below.
    dims_->button(0)->setChecked(true);
    VEHeight = edit(RGDim, "VEHeight");
    VEWidith = edit(RGDim, "VEWidith");
    VEXTop = edit(RGDim, "VEXTop");
    VEYRight = edit(RGDim, "VEYRight");
    // Puts each field in the row of its button: row 0 height, 1 width, 2 top, 3 right edge. Row 4
    // holds the resolution and scale boxes together.
    for (int i = 0; i < 4; ++i)
        dimLayout->addWidget(std::array<TValEdit*, 4>{VEHeight, VEWidith, VEXTop, VEYRight}[i], i, 1);
    CBDPI = Add(new QComboBox(RGDim), QStringLiteral("CBDPI"), QStringLiteral("TComboBox"));
    CBDPI->setEditable(true);
    CBDPI->addItems({QStringLiteral("default"), QStringLiteral("50"), QStringLiteral("100"), QStringLiteral("150"),
                     QStringLiteral("200"), QStringLiteral("300"), QStringLiteral("400"), QStringLiteral("600"),
                     QStringLiteral("1200")});
    CBDPI->setEditText(QStringLiteral("300"));
    CBDPI->setToolTip(QStringLiteral("Rozdzielczość"));
    CBSc = Add(new QComboBox(RGDim), QStringLiteral("CBSc"), QStringLiteral("TComboBox"));
    CBSc->setEditable(true);
    CBSc->addItems({QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("100"), QStringLiteral("500"),
                    QStringLiteral("1000"), QStringLiteral("2000"), QStringLiteral("5000"), QStringLiteral("10000"),
                    QStringLiteral("20000")});
    CBSc->setToolTip(QStringLiteral("Skala wydruku"));
    auto* print = new QHBoxLayout;
    print->addWidget(CBDPI);
    print->addWidget(CBSc);
    dimLayout->addLayout(print, 4, 1);
    layout->addWidget(RGDim);
    connect(dims_, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            RGDimClick();
    });

    connect(VEHeight, &QLineEdit::textChanged, this, &TRasCoordDlgFrm::VEHeightChange);
    connect(VEWidith, &QLineEdit::textChanged, this, &TRasCoordDlgFrm::VEWidithChange);
    connect(VEXTop, &QLineEdit::textChanged, this, &TRasCoordDlgFrm::VEXTopChange);
    connect(VEYRight, &QLineEdit::textChanged, this, &TRasCoordDlgFrm::VEYRightChange);
    connect(SpeedButtonGetBasePoint, &QToolButton::clicked, this, &TRasCoordDlgFrm::SpeedButtonGetBasePointClick);

    auto* buttons = new QHBoxLayout;
    BitBtn1 = Add(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("BitBtn1"), QStringLiteral("TBitBtn"));
    BitBtn2 = Add(new QPushButton(QStringLiteral("Anuluj"), this), QStringLiteral("BitBtn2"), QStringLiteral("TBitBtn"));
    BitBtn1->setDefault(true);
    ui::SetModalResult(BitBtn1, ui::mrOk);
    ui::SetModalResult(BitBtn2, ui::mrCancel);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);

    // FormCreate
    DisableEvents = false;
    // Shows the caller's current scale even when it is not among the listed ones, which an
    // editable box allows.
    CBSc->setEditText(QString::number(mapScale_));
    // Brings the enabled states in line with the preset buttons, as no signal has done so yet.
    RGMetodClick();
}

// Gives 0 to 4 in the order of the dimension buttons, or -1 if none is checked.
int TRasCoordDlgFrm::DimIndex() const
{
    return dims_->checkedId();
}

// An index without a button is ignored and the present choice stays.
void TRasCoordDlgFrm::SetDimIndex(int index)
{
    if (QAbstractButton* b = dims_->button(index))
        b->setChecked(true);
}

// Takes a snapshot of the form without judging it. The picked rectangle is what remains when none
// of the other three methods is checked. Resolution and scale are handed over as text, since the
// resolution box may hold a word such as "default".
TPlacementChoice TRasCoordDlgFrm::Choice() const
{
    TPlacementChoice c;
    c.method = RBUseElm->isChecked()      ? TPlacementMethod::SelectedElements
               : RBGetCoord->isChecked()  ? TPlacementMethod::TypedCoordinates
               : RBUseGeoref->isChecked() ? TPlacementMethod::Georeference
                                          : TPlacementMethod::PickedRectangle;
    c.xBottom = VEXBottom->Value();
    c.yLeft = VEYLeft->Value();
    c.height = VEHeight->Value();
    c.width = VEWidith->Value();
    c.dimItem = DimIndex();
    c.dpiText = CBDPI->currentText();
    c.scaleText = CBSc->currentText();
    return c;
}

// Typed fields are open only for the typed-coordinates method. RGDimClick has to come last because
// it reads whether RGDim is enabled.
void TRasCoordDlgFrm::RGMetodClick()
{
    const bool typed = RBGetCoord->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{VEXBottom, VEYLeft, RGDim})
        w->setEnabled(typed);
    if (cadType_ != cadNone && cadType_ != cadOwn)
        SpeedButtonGetBasePoint->setEnabled(typed);
    RGDimClick();
}

// Leaves just the input of the chosen row enabled. With item 2, for example, only the top field
// can be edited and the height follows from it; with item 4 both print boxes open.
void TRasCoordDlgFrm::RGDimClick()
{
    const bool on = RGDim->isEnabled();
    const int item = DimIndex();
    VEHeight->setEnabled(on && item == 0);
    VEWidith->setEnabled(on && item == 1);
    VEXTop->setEnabled(on && item == 2);
    VEYRight->setEnabled(on && item == 3);
    CBDPI->setEnabled(on && item == 4);
    CBSc->setEnabled(on && item == 4);
}

// SetValue and clear change the text, which would call the partner's handler and rewrite the field
// being typed in. The flag is up for the duration of the change to stop that.
void TRasCoordDlgFrm::Linked(TValEdit* target, double value)
{
    DisableEvents = true;
    if (std::isfinite(value))
        target->SetValue(value);
    else
        target->clear(); // no number to derive: left empty, shown invalid
    DisableEvents = false;
}

// X runs along the height here: bottom 100 and height 50 give top 150. VEXTopChange is the
// reverse, 150 - 100 = 50.
void TRasCoordDlgFrm::VEHeightChange()
{
    if (!DisableEvents)
        Linked(VEXTop, VEHeight->Value() + VEXBottom->Value());
}

void TRasCoordDlgFrm::VEXTopChange()
{
    if (!DisableEvents)
        Linked(VEHeight, VEXTop->Value() - VEXBottom->Value());
}

// The width runs along Y: left 20 and width 30 give right 50, and VEYRightChange takes 20 from 50
// to get the width back.
void TRasCoordDlgFrm::VEWidithChange()
{
    if (!DisableEvents)
        Linked(VEYRight, VEYLeft->Value() + VEWidith->Value());
}

void TRasCoordDlgFrm::VEYRightChange()
{
    if (!DisableEvents)
        Linked(VEWidith, VEYRight->Value() - VEYLeft->Value());
}

// Minimizes the parent's window so that the drawing can be reached, and restores it whether or not
// a point came. Without a point both corner fields keep their values.
void TRasCoordDlgFrm::SpeedButtonGetBasePointClick()
{
    QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
    if (main)
        main->showMinimized();
    double X = 0, Y = 0, Z = 0;
    // A refusal (-1) or a platform without input (-100) answers no point either.
    if (GetCadPoint(TranslateMsg(QStringLiteral("ClickBasePoint"), QStringLiteral("Wskaż punkt bazowy:")), X, Y, Z) >= 1) {
        VEXBottom->SetValue(X);
        VEYLeft->SetValue(Y);
    }
    if (main)
        main->showNormal();
    raise();
    activateWindow();
    setFocus();
}

// The scale is stored only after the whole choice has passed, so a refused OK leaves the caller's
// scale as it was. Text that is not a whole number also leaves it unchanged, while " 500 " is
// trimmed and stored as 500.
bool TRasCoordDlgFrm::BitBtn1Click()
{
    if (!PlacementProblem(Choice()).isEmpty()) {
        ui::MessageDlg(TranslateMsg(QStringLiteral("msgRasCoordValues"),
                                    QStringLiteral("Wymiary, rozdzielczość i skala muszą być większe od zera.")),
                       ui::MsgDlgType::Warning, ui::mbOK);
        return false;
    }
    bool ok = false;
    const int scale = CBSc->currentText().trimmed().toInt(&ok);
    if (ok)
        mapScale_ = scale;
    return true;
}

// Returning without calling the base keeps the dialog open with its entries for correction. Cancel
// skips the check, so wrong values never prevent leaving.
void TRasCoordDlgFrm::done(int result)
{
    if (result == ui::mrOk && !BitBtn1Click())
        return;
    ui::Form::done(result);
}
