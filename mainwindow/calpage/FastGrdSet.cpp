/*
 * Builds the settings window for a fast grid calibration and keeps its dependent fields consistent
 * until Start or Cancel. The constructor makes the widgets and connects the signals; from then on
 * the two radio groups decide which number fields can be edited. Picking a point in the CAD or
 * choosing a map sheet fills the same fields and then selects the matching radio item, so the
 * enabling runs through the same handlers as a user's click. Start closes the window after Steps
 * accepts the spacing, and the caller then reads ok, the widgets and Steps itself. The caller must
 * set defaultmapnr before showing the window if the sheet question is to open with a suggestion.
 */
#include "mainwindow/calpage/FastGrdSet.h"

#include "mainwindow/grid/AskMapSheet.h"
#include "mainwindow/grid/GridStepControls.h"
#include "cadlink/CadLink.h"
#include "calibration/RasterRecord.h"
#include "core/widgets/VeltValEdit.h"
#include "core/widgets/VtDialogs.h"
#include "core/widgets/VtLang.h"
#include "core/_Funkcje.h"
#include "platform/ui/DialogService.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <cmath>

namespace {

// The caption of ButtonCrossStepProportional is itself the state: "=" ties estepY to estep, this
// sign frees it. Translating or restyling the caption would break the comparisons in RGstepClick
// and ButtonCrossStepProportionalClick.
const QString kNotEqual = QStringLiteral("≠");

} // namespace

TFastGrdSet::TFastGrdSet(const TRas* source, QWidget* parent)
    : ui::Form(parent, QStringLiteral("FastGrdSet"), QStringLiteral("TFastGrdSet")), source_(source)
{
    setWindowTitle(QStringLiteral("Szybka kalibracja na siatkę - ustawienia"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    auto* layout = new QVBoxLayout(this);
    // The number fields start disabled; RGorginClick and RGstepClick enable them once the second
    // item of their group is chosen.
    const auto valEdit = [this](QWidget* parent, const char* name, const char* hint, double value) {
        auto* e = Add(new TValEdit(parent), QLatin1String(name), QStringLiteral("TValEdit"));
        e->SetPrecision(3);
        e->SetValue(value);
        e->setToolTip(QString::fromUtf8(hint));
        e->setEnabled(false);
        return e;
    };

    RGorgin = Add(new QGroupBox(QStringLiteral("Współrzędne pierwszego krzyża"), this), QStringLiteral("RGorgin"),
                  QStringLiteral("TRadioGroup"));
    auto* originLayout = new QVBoxLayout(RGorgin);
    // The order of the texts fixes the item indexes used elsewhere: 0 takes the nearest cross, 1
    // takes the point in VEx and VEy.
    origin_ = RadioItems(RGorgin, originLayout, {"najbliższy krzyż do pierwszego klikniętego krzyża na rastrze", "w punkcie:"});
    auto* point = new QHBoxLayout;
    VEx = valEdit(RGorgin, "VEx", "X początku siatki", 0);
    VEy = valEdit(RGorgin, "VEy", "Y początku siatki", 0);
    ButtonGetBasePoint = Add(new QToolButton(RGorgin), QStringLiteral("ButtonGetBasePoint"), QStringLiteral("TSpeedButton"));
    ButtonGetBasePoint->setToolTip(QStringLiteral("Wskaż punkt na rysunku"));
    ButtonGetBasePoint->setEnabled(false);
    point->addWidget(VEx);
    point->addWidget(VEy);
    point->addWidget(ButtonGetBasePoint);
    originLayout->addLayout(point);
    layout->addWidget(RGorgin);

    ChbAutoDetectCross = Add(new QCheckBox(QStringLiteral("Automatyczne określenie liczby krzyży na rastrze"), this),
                             QStringLiteral("ChbAutoDetectCross"), QStringLiteral("TCheckBox"));
    layout->addWidget(ChbAutoDetectCross);
    auto* counts = new QGridLayout;
    const auto spin = [this, counts](const char* name, const char* label, const char* hint, int value, int row) {
        auto* s = Add(new QSpinBox(this), QLatin1String(name), QStringLiteral("TSpinEdit"));
        s->setRange(1, 100);
        s->setValue(value);
        s->setToolTip(QString::fromUtf8(hint));
        auto* l = new QLabel(QString::fromUtf8(label), this);
        // ChbAutoDetectCrossClick finds the label by this name, the field's name with "Label"
        // added, so both places must change together.
        l->setObjectName(QLatin1String(name) + QStringLiteral("Label"));
        counts->addWidget(l, row, 0);
        counts->addWidget(s, row, 1);
        return s;
    };
    SErow = spin("SErow", "Liczba wierszy:", "Liczba wierszy (liczba krzyży w pionie)", 6, 0);
    SEcol = spin("SEcol", "Liczba kolumn:", "Liczba kolumn (liczba krzyży w poziomie)", 9, 1);
    layout->addLayout(counts);

    RGstep = Add(new QGroupBox(QStringLiteral("Rozstaw krzyży"), this), QStringLiteral("RGstep"), QStringLiteral("TRadioGroup"));
    auto* stepLayout = new QVBoxLayout(RGstep);
    step_ = RadioItems(RGstep, stepLayout, {"standardowy dla skali mapy 1 : ", "niestandardowy"});
    CBsc = Add(new QComboBox(RGstep), QStringLiteral("CBsc"), QStringLiteral("TComboBox"));
    FillMapScales(CBsc);
    stepLayout->addWidget(CBsc);
    auto* custom = new QHBoxLayout;
    estep = valEdit(RGstep, "estep", "Odstępy w pionie", 100);
    ButtonCrossStepProportional = Add(new QPushButton(QStringLiteral("="), RGstep),
                                      QStringLiteral("ButtonCrossStepProportional"), QStringLiteral("TButton"));
    ButtonCrossStepProportional->setEnabled(false);
    estepY = valEdit(RGstep, "estepY", "Odstępy w poziomie", 100);
    custom->addWidget(estep);
    custom->addWidget(ButtonCrossStepProportional);
    custom->addWidget(estepY);
    stepLayout->addLayout(custom);
    layout->addWidget(RGstep);

    auto* buttons = new QHBoxLayout;
    BitBtnGrdTools = Add(new QPushButton(QStringLiteral("Godło mapy..."), this), QStringLiteral("BitBtnGrdTools"),
                         QStringLiteral("TBitBtn"));
    BitBtnGrdTools->setToolTip(QStringLiteral("Ustaw parametry na podstawie godła mapy"));
    BitBtn1 = Add(new QPushButton(QStringLiteral("Start"), this), QStringLiteral("BitBtn1"), QStringLiteral("TBitBtn"));
    BitBtn2 = Add(new QPushButton(QStringLiteral("Anuluj"), this), QStringLiteral("BitBtn2"), QStringLiteral("TBitBtn"));
    BitBtn1->setDefault(true);
    buttons->addWidget(BitBtnGrdTools);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);

    // A change of choice toggles two buttons, the old one off and the new one on; acting on the
    // second alone runs the handler once per change.
    connect(origin_, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            RGorginClick();
    });
    connect(step_, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            RGstepClick();
    });
    connect(ButtonCrossStepProportional, &QPushButton::clicked, this, &TFastGrdSet::ButtonCrossStepProportionalClick);
    connect(estep, &QLineEdit::textChanged, this, &TFastGrdSet::estepChange);
    // This signal comes from the user's click and not from setChecked, so the handler can untick
    // the box without calling itself, and ust1965Click has to call the handler directly.
    connect(ChbAutoDetectCross, &QCheckBox::clicked, this, &TFastGrdSet::ChbAutoDetectCrossClick);
    connect(ButtonGetBasePoint, &QToolButton::clicked, this, &TFastGrdSet::clicklbClick);
    connect(BitBtnGrdTools, &QPushButton::clicked, this, &TFastGrdSet::ust1965Click);
    // Start gets no modal result of its own as Cancel does below, because BitBtn1Click may refuse
    // to close the window.
    connect(BitBtn1, &QPushButton::clicked, this, &TFastGrdSet::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFastGrdSet::BitBtn2Click);
    ui::SetModalResult(BitBtn2, ui::mrCancel);
}

int TFastGrdSet::OriginItem() const
{
    return origin_->checkedId();
}

// An index with no button is passed over and the choice stays. Choosing another item fires
// idToggled, which updates the enabled fields.
void TFastGrdSet::SetOriginItem(int item)
{
    if (QAbstractButton* b = origin_->button(item))
        b->setChecked(true);
}

int TFastGrdSet::StepItem() const
{
    return step_->checkedId();
}

void TFastGrdSet::SetStepItem(int item)
{
    if (QAbstractButton* b = step_->button(item))
        b->setChecked(true);
}

bool TFastGrdSet::Steps(double& stepY, double& stepX) const
{
    if (StepItem() == 0) {
        // The standard spacing is a tenth of the scale number: 1:500 gives 50 and 1:1000 gives
        // 100, the same both ways.
        stepY = stepX = TextToFloat(CBsc->currentText()) / 10;
    } else {
        // The names run crosswise here: estep holds the vertical distance between rows, which is
        // stepY, and estepY the horizontal distance between columns, which is stepX.
        stepY = estep->Value();
        stepX = estepY->Value();
    }
    // The comparisons turn away zero, negative values and NaN; isfinite adds infinity, which would
    // pass them.
    if (stepY > 0 && stepX > 0 && std::isfinite(stepY) && std::isfinite(stepX))
        return true;
    ui::MessageDlg(TranslateMsg(QStringLiteral("msgFastGridStep"), QStringLiteral("Rozstaw krzyży musi być większy od zera.")),
                   ui::MsgDlgType::Warning, ui::mbOK);
    return false;
}

void TFastGrdSet::BitBtn1Click()
{
    // A spacing that makes no grid keeps the window open.
    double stepY = 0, stepX = 0;
    if (!Steps(stepY, stepX))
        return;
    ok = true;
    done(ui::mrOk);
}

// Just clears the flag; the modal result set in the constructor closes the window.
void TFastGrdSet::BitBtn2Click()
{
    ok = false;
}

void TFastGrdSet::RGorginClick()
{
    const bool given = OriginItem() == 1;
    for (QWidget* w : std::initializer_list<QWidget*>{VEx, VEy, ButtonGetBasePoint})
        w->setEnabled(given);
}

// estepY opens under two conditions, custom spacing and the "≠" caption, so returning to custom
// spacing restores the tie the user had left.
void TFastGrdSet::RGstepClick()
{
    const bool custom = StepItem() == 1;
    CBsc->setEnabled(!custom);
    estep->setEnabled(custom);
    ButtonCrossStepProportional->setEnabled(custom);
    estepY->setEnabled(custom && ButtonCrossStepProportional->text() == kNotEqual);
}

void TFastGrdSet::ButtonCrossStepProportionalClick()
{
    ButtonCrossStepProportional->setText(ButtonCrossStepProportional->text() == u"=" ? kNotEqual : QStringLiteral("="));
    estepY->setEnabled(ButtonCrossStepProportional->text() == kNotEqual);
    // After a switch back to "=" estepY is already disabled, so this call copies estep into it at
    // once. After a switch to "≠" it does nothing and estepY keeps its value as a starting point.
    estepChange();
}

// Runs at each change of estep's text. The disabled state of estepY stands for "tied", so the
// field must be enabled or disabled before this is called.
void TFastGrdSet::estepChange()
{
    if (!estepY->isEnabled())
        estepY->setText(estep->text());
}

void TFastGrdSet::ChbAutoDetectCrossClick()
{
    // Detection needs a source raster with an image and a height other than zero; without one the
    // tick is taken back, and the code below then sees the box unticked and leaves the counts
    // open.
    if (ChbAutoDetectCross->isChecked() && !(source_ && source_->Image0 && source_->Height != 0)) {
        ui::MessageDlg(TranslateMsg(QStringLiteral("msg101"),
                                    QStringLiteral("Aby skorzystać z tej opcji, musi być znany raster źródłowy.")),
                       ui::MsgDlgType::Warning, ui::mbOK);
        ChbAutoDetectCross->setChecked(false);
    }
    const bool counted = !ChbAutoDetectCross->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(SErow), static_cast<QWidget*>(SEcol)})
        w->setEnabled(counted);
    for (const char* label : {"SErowLabel", "SEcolLabel"})
        if (auto* l = findChild<QLabel*>(QLatin1String(label)))
            l->setEnabled(counted);
}

void TFastGrdSet::clicklbClick()
{
    // The list is taken before anything is minimized, so windows that were hidden or already
    // minimized are not brought up afterwards.
    const QList<QWidget*> shown = [] {
        QList<QWidget*> list;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !w->isMinimized())
                list << w;
        return list;
    }();
    for (QWidget* w : shown)
        w->showMinimized();
    double x = 0, y = 0, z = 0;
    const int picked =
        GetCadPoint(TranslateMsg(QStringLiteral("msg71"), QStringLiteral("Wskaż początkowy punkt siatki:")), x, y, z);
    // The windows come back before the result is looked at, so a cancelled pick restores them as
    // well.
    for (QWidget* w : shown)
        w->showNormal();
    if (picked < 1)
        return;
    VEx->SetValue(x);
    VEy->SetValue(y);
    // Chosen after the values are in, this also enables the point fields through RGorginClick. The
    // picked height z is not used.
    SetOriginItem(1);
}

// Fills the whole window from one map sheet; when no sheet is chosen, nothing changes.
void TFastGrdSet::ust1965Click()
{
    const std::optional<TMapSheet> found = AskMapSheet(defaultmapnr);
    if (!found)
        return;
    const TMapSheet& sheet = *found;
    VEx->SetValue(sheet.X);
    VEy->SetValue(sheet.Y);
    SetOriginItem(1);
    ChbAutoDetectCross->setChecked(false);
    ChbAutoDetectCrossClick();
    // Six rows and nine columns enclose 5 by 8 intervals. At 1:1000, with a spacing of 100, the
    // grid covers 500 by 800 units.
    SErow->setValue(6);
    SEcol->setValue(9);
    SetStepItem(0);
    // Steps parses this text back into the spacing, so the sheet's scale sets it without touching
    // estep or estepY.
    CBsc->setEditText(QString::number(sheet.Scale));
}
