/*
 * Builds the grid generator's window in code and holds the range, step and kind of grid that the
 * drawing code reads. Showing it runs FormShow, which binds the CAD if needed and then fits the
 * offered kinds to its type; closing it runs FormClose, which passes the scale in CBsc back
 * through the caller's reference. The items of MenuSize obtain a rectangle from the drawing, the
 * selection, a map sheet or two picked points and hand it to SetRange. A request that fails or is
 * cancelled leaves the range fields as they were.
 */
#include "mainwindow/grid/GSiatki.h"

#include "mainwindow/grid/nodes/GridPrograms.h"

#include "mainwindow/grid/AskMapSheet.h"
#include "mainwindow/grid/GridStepControls.h"
#include "cadlink/CadLink.h"
#include "core/_Funkcje.h"
#include "core/widgets/VeltValEdit.h"
#include "core/widgets/VtDialogs.h"
#include "core/widgets/VtLang.h"
#include "platform/ui/DialogService.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {

bool BlockFamily(int32_t cad)
{
    return cad == cadAcad || cad == cadIcad;
}

} // namespace

TGenSiatkiF::TGenSiatkiF(int& mapScale, QWidget* parent)
    : ui::Form(parent, QStringLiteral("GenSiatkiF"), QStringLiteral("TGenSiatkiF")), mapScale_(mapScale)
{
    setWindowTitle(QStringLiteral("Generator siatki"));
    auto* layout = new QVBoxLayout(this);

    auto* range = new QGridLayout;
    // Each col takes two grid columns, the label first: eymax at row 0, col 1 gets its label in
    // column 2 and its field in column 3. The maxima stand in the row above the minima.
    const auto valEdit = [&](const char* name, const char* label, int row, int col) {
        auto* e = Add(new TValEdit(this), QLatin1String(name), QStringLiteral("TValEdit"));
        e->SetPrecision(3);
        e->SetValue(0);
        auto* l = new QLabel(QString::fromUtf8(label), this);
        l->setObjectName(QLatin1String(name) + QStringLiteral("Label"));
        range->addWidget(l, row, col * 2);
        range->addWidget(e, row, col * 2 + 1);
        return e;
    };
    exmin = valEdit("exmin", "x min", 1, 0);
    eymin = valEdit("eymin", "y min", 1, 1);
    exmax = valEdit("exmax", "x max", 0, 0);
    eymax = valEdit("eymax", "y max", 0, 1);
    layout->addLayout(range);

    BitBtnSize = Add(new QPushButton(QStringLiteral("Określ rozmiar..."), this), QStringLiteral("BitBtnSize"),
                     QStringLiteral("TBitBtn"));
    MenuSize = Add(new QMenu(this), QStringLiteral("MenuSize"), QStringLiteral("TPopupMenu"));
    const auto item = [this](const char* name, const char* caption) {
        auto* a = Add(new QAction(QString::fromUtf8(caption), MenuSize), QLatin1String(name), QStringLiteral("TMenuItem"));
        MenuSize->addAction(a);
        return a;
    };
    Wszystkieelementynarysunku1 = item("Wszystkieelementynarysunku1", "Wszystkie elementy na rysunku");
    Zaznaczoneelementy1 = item("Zaznaczoneelementy1", "Użyj zaznaczonego elementu lub ostatniego prostokąta");
    Napodtawiegodamapyukad19651 = item("Napodtawiegodamapyukad19651", "Na podstawie godła mapy");
    MenuSize->addSeparator();
    WnaRmnu = item("WnaRmnu", "Wskaż na rysunku");
    layout->addWidget(BitBtnSize);

    ChBround = Add(new QCheckBox(QStringLiteral("Zaokrągl współrzędne według wybranej skali"), this),
                   QStringLiteral("ChBround"), QStringLiteral("TCheckBox"));
    ChBround->setChecked(true);
    layout->addWidget(ChBround);

    RGstep = Add(new QGroupBox(QStringLiteral("Odstępy"), this), QStringLiteral("RGstep"), QStringLiteral("TRadioGroup"));
    auto* stepLayout = new QVBoxLayout(RGstep);
    step_ = RadioItems(RGstep, stepLayout, {"standardowe dla skali mapy 1 : ", "dokładnie co"}, 0);
    CBsc = Add(new QComboBox(RGstep), QStringLiteral("CBsc"), QStringLiteral("TComboBox"));
    FillMapScales(CBsc);
    // Index 1 puts the scale list between the two radio buttons, directly under the item it
    // belongs to; the exact step is appended after the second one.
    stepLayout->insertWidget(1, CBsc);
    estep = Add(new TValEdit(RGstep), QStringLiteral("estep"), QStringLiteral("TValEdit"));
    estep->SetPrecision(3);
    estep->SetValue(100);
    stepLayout->addWidget(estep);
    layout->addWidget(RGstep);

    RGout = Add(new QGroupBox(QStringLiteral("Rodzaj siatki"), this), QStringLiteral("RGout"), QStringLiteral("TRadioGroup"));
    auto* outLayout = new QVBoxLayout(RGout);
    // The ids follow the order of the captions and are the kinds that OutKind returns, so
    // reordering the captions would change what gets drawn. Crosses (1) are chosen at first, a
    // kind that FormShow leaves on offer for any CAD.
    out_ = RadioItems(RGout, outLayout, {"Aktywne komórki (celki)", "Krzyże", "Numery", "Podział sekcyjny"}, 1);
    AcBlk = Add(new QComboBox(RGout), QStringLiteral("AcBlk"), QStringLiteral("TComboBox"));
    AcBlk->setEditable(true);
    // Hidden explicitly, because BtnDrawClick takes isHidden() of this list as the sign that cells
    // do not mean named blocks.
    AcBlk->setVisible(false);
    outLayout->insertWidget(1, AcBlk);
    layout->addWidget(RGout);

    auto* prefixBox = new QGroupBox(QStringLiteral("Przedrostek numeru"), this);
    prefixBox->setObjectName(QStringLiteral("GroupBoxPrefix"));
    auto* prefixLayout = new QVBoxLayout(prefixBox);
    Edtprzedr = Add(new QLineEdit(prefixBox), QStringLiteral("Edtprzedr"), QStringLiteral("TEdit"));
    prefixLayout->addWidget(Edtprzedr);
    layout->addWidget(prefixBox);

    auto* buttons = new QHBoxLayout;
    BtnDraw = Add(new QPushButton(QStringLiteral("&Rysuj siatkę"), this), QStringLiteral("BtnDraw"), QStringLiteral("TButton"));
    BtnTxt = Add(new QPushButton(QStringLiteral("Eksport TXT"), this), QStringLiteral("BtnTxt"), QStringLiteral("TButton"));
    BitBtn2 = Add(new QPushButton(QStringLiteral("&Zamknij"), this), QStringLiteral("BitBtn2"), QStringLiteral("TBitBtn"));
    buttons->addWidget(BtnDraw);
    buttons->addWidget(BtnTxt);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);

    connect(BitBtnSize, &QPushButton::clicked, this, &TGenSiatkiF::BitBtnSizeClick);
    connect(Wszystkieelementynarysunku1, &QAction::triggered, this, &TGenSiatkiF::Wszystkieelementynarysunku1Click);
    connect(Zaznaczoneelementy1, &QAction::triggered, this, &TGenSiatkiF::Zaznaczoneelementy1Click);
    connect(Napodtawiegodamapyukad19651, &QAction::triggered, this, &TGenSiatkiF::Napodtawiegodamapyukad19651Click);
    connect(WnaRmnu, &QAction::triggered, this, &TGenSiatkiF::WnaRmnuClick);
    // The lambda drops the signal's checked argument, which would otherwise arrive as exporting.
    connect(BtnDraw, &QPushButton::clicked, this, [this] { BtnDrawClick(false); });
    connect(BtnTxt, &QPushButton::clicked, this, &TGenSiatkiF::BtnTxtClick);
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);
}

TGenSiatkiF::~TGenSiatkiF() = default;

int TGenSiatkiF::StepItem() const
{
    return step_->checkedId();
}

void TGenSiatkiF::SetStepItem(int item)
{
    step_->button(item)->setChecked(true);
}

int TGenSiatkiF::OutKind() const
{
    return out_->checkedId();
}

void TGenSiatkiF::SetOutKind(int kind)
{
    out_->button(kind)->setChecked(true);
}

// An id without a button counts as not offered. isHidden() is asked rather than isVisible(), since
// the latter is false for any item while the window itself is not shown.
bool TGenSiatkiF::OffersKind(int kind) const
{
    QAbstractButton* b = out_->button(kind);
    return b && !b->isHidden();
}

// Once the native window exists the flag is set on it directly, because QWidget::setWindowFlag
// hides a widget that is already shown. Before that there is no handle, and the widget's flag is
// used when the window is made.
void TGenSiatkiF::SetTopMost(bool on)
{
    if (QWindow* w = windowHandle())
        w->setFlag(Qt::WindowStaysOnTopHint, on);
    else
        setWindowFlag(Qt::WindowStaysOnTopHint, on);
}

void TGenSiatkiF::showEvent(QShowEvent* event)
{
    ui::Form::showEvent(event);
    FormShow();
}

void TGenSiatkiF::closeEvent(QCloseEvent* event)
{
    FormClose();
    ui::Form::closeEvent(event);
}

void TGenSiatkiF::FormShow()
{
    // The CAD named on the command line. Where the main window's start-up took its entry out of the
    // shared registry already, a second binding would find the entry handed out and leave the link
    // without an object: the window keeps the main window's binding then.
    if (!CadLink().connection.ServerSuppliedApp || !CadLink().connection.ServerCadApplication.toObject())
        BindCadFromCommandLine();
    // Read only after the binding above, which may settle the type. The type then decides what the
    // first item of RGout means: blocks with a list of names, cells without one, or not offered at
    // all.
    const int32_t cad = CadLink().platform.CadType;
    QAbstractButton* cells = out_->button(gkCells);
    if (BlockFamily(cad)) {
        Zaznaczoneelementy1->setEnabled(false);
        cells->setText(TranslateMsg(QStringLiteral("GenSiatkiFmsg2"), QStringLiteral("Bloki:")));
        cells->setVisible(true);
        AcBlk->setVisible(true);
        // clear() and addItems() replace the edit text, so the name typed or chosen earlier is
        // kept aside and put back, even if the new list does not contain it.
        const QString text = AcBlk->currentText();
        AcBlk->clear();
        AcBlk->addItems(GetCadBlockNames().split(u'\n', Qt::SkipEmptyParts));
        AcBlk->setEditText(text);
    } else if (cad == cadUstn7 || cad == cadUstn8) {
        Zaznaczoneelementy1->setEnabled(true);
        cells->setVisible(true);
        AcBlk->setVisible(false);
    } else {
        cells->setVisible(false);
        AcBlk->setVisible(false);
        // A hidden radio button can stay checked, and OutKind would still return it; the choice
        // therefore moves to crosses.
        if (cells->isChecked())
            SetOutKind(1);
    }
}

void TGenSiatkiF::FormClose()
{
    bool ok = false;
    // Text that is no whole number, such as "1000.5" or an empty field, leaves the program's scale
    // unchanged. Surrounding blanks are ignored.
    const int scale = CBsc->currentText().trimmed().toInt(&ok);
    if (ok)
        mapScale_ = scale;
}

void TGenSiatkiF::BitBtnSizeClick()
{
    // popup() returns at once; the range is set later by the handler of the chosen action. The
    // menu opens at the button's lower left corner.
    MenuSize->popup(BitBtnSize->mapToGlobal(QPoint(0, BitBtnSize->height())));
}

namespace {
void SetRange(TGenSiatkiF& f, double xmin, double ymin, double xmax, double ymax)
{
    f.exmin->SetValue(xmin);
    f.eymin->SetValue(ymin);
    f.exmax->SetValue(xmax);
    f.eymax->SetValue(ymax);
}

} // namespace

void TGenSiatkiF::Wszystkieelementynarysunku1Click()
{
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    if (GetDrawingExtents(xmin, ymin, xmax, ymax))
        SetRange(*this, xmin, ymin, xmax, ymax);
}

void TGenSiatkiF::Zaznaczoneelementy1Click()
{
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    if (GetSelectionExtent(xmin, ymin, xmax, ymax))
        SetRange(*this, xmin, ymin, xmax, ymax);
}

// The sheet gives one corner and its size, so the opposite corner is their sum. The dialog offers
// domyslnegodlo, which the grid button sets before the window is shown.
void TGenSiatkiF::Napodtawiegodamapyukad19651Click()
{
    const std::optional<TMapSheet> found = AskMapSheet(domyslnegodlo);
    if (!found)
        return;
    const TMapSheet& sheet = *found;
    SetRange(*this, sheet.X, sheet.Y, sheet.X + sheet.DX, sheet.Y + sheet.DY);
    // A sheet of another scale also switches the step to the one derived from the scale: a 1:2000
    // sheet while CBsc shows 1000 selects item 0 and gives a step of 2000 / 10 = 200. With an
    // equal scale the user's choice, including an exact step, is kept.
    if (CBsc->currentText() != QString::number(sheet.Scale)) {
        SetStepItem(0);
        CBsc->setEditText(QString::number(sheet.Scale));
    }
}

void TGenSiatkiF::WnaRmnuClick()
{
    // The window must not stay above the CAD while the user picks points in it. The calls after
    // the pick put it back on top and give it the focus whether or not a rectangle was picked.
    SetTopMost(false);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (GetCadRect(TranslateMsg(QStringLiteral("msg44"), QStringLiteral("Wskaż dwa punkty prostokąta:")), x1, y1, x2,
                   y2) > 0)
        SetRange(*this, x1, y1, x2, y2);
    SetTopMost(true);
    raise();
    activateWindow();
    setFocus();
}
