#include "core/widgets/ColorPicker.h"

#include "core/VtWindowsTools.h"
#include "core/vtDebug.h"
#include "platform/ui/DialogService.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionToolButton>

const std::array<TColor, 40> kStandardColors = {
    0x1FFFFFFF, 0x808080, 0x000040, 0x004040, 0x004000, 0x404000, 0x400000, 0x400040,
    0x000000,   0x909090, 0x000080, 0x008080, 0x008000, 0x808000, 0x800000, 0x800080,
    0x202020,   0xB0B0B0, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF,
    0x404040,   0xD0D0D0, 0x8080FF, 0x80FFFF, 0x80FF80, 0xFFFF80, 0xFF8080, 0xFF80FF,
    0x606060,   0xFFFFFF, 0xC0C0FF, 0xC0FFFF, 0xC0FFC0, 0xFFFFC0, 0xFFC0C0, 0xFFC0FF,
};

QColor ToQColor(TColor color)
{
    if (color == clNone)
        return QColor(Qt::transparent);
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

TColor FromQColor(const QColor& color)
{
    return TColor(color.red()) | TColor(color.green()) << 8 | TColor(color.blue()) << 16;
}

std::array<TColor, 16>& CustomColors()
{
    static std::array<TColor, 16> colors = [] {
        std::array<TColor, 16> c;
        c.fill(clWhite);
        return c;
    }();
    return colors;
}

namespace {

QString RegistryKeyOf(const QString& regKey)
{
    return QStringLiteral("SoftWare\\") + regKey;
}

QString ValueName(int i)
{
    return QStringLiteral("Color") + QChar(QLatin1Char('A').unicode() + i);
}

} // namespace

void LoadCustomColors(const QString& regKey)
{
    auto& colors = CustomColors();
    colors.fill(clWhite);
    const QString key = RegistryKeyOf(regKey);
    if (!os::RegistryKeyExists(os::RegRoot::CurrentUser, key))
        return;
    for (int i = 0; i < 16; ++i) {
        bool ok = false;
        const uint value = ReadRegText(os::RegRoot::CurrentUser, key, ValueName(i)).trimmed().toUInt(&ok, 16);
        if (ok && value <= 0xFFFFFF)
            colors[size_t(i)] = value;
    }
}

void SaveCustomColors(const QString& regKey)
{
    const QString key = RegistryKeyOf(regKey);
    const auto& colors = CustomColors();
    for (int i = 0; i < 16; ++i)
        if (!WriteRegText(os::RegRoot::CurrentUser, key, ValueName(i),
                          QStringLiteral("%1").arg(colors[size_t(i)] & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper())) {
            DebugLog(QStringLiteral("Custom colours not stored under %1").arg(key));
            return;
        }
}

bool ExecuteColorDialog(TColor& color)
{
    auto& colors = CustomColors();
    for (int i = 0; i < 16; ++i)
        QColorDialog::setCustomColor(i, ToQColor(colors[size_t(i)]));
    QColorDialog dialog(ToQColor(color));
    dialog.setObjectName(QStringLiteral("ColorDialog"));
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    const bool ok = ui::ShowModal(dialog) == ui::mrOk;
    for (int i = 0; i < 16; ++i)
        colors[size_t(i)] = FromQColor(QColorDialog::customColor(i));
    if (ok)
        color = FromQColor(dialog.currentColor());
    return ok;
}

// ---------------------------------------------------------------- TColBtn

TColBtn::TColBtn(QWidget* parent) : QToolButton(parent)
{
    setCheckable(true);
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
}

void TColBtn::SetColor(TColor color)
{
    color_ = color;
    update();
}

void TColBtn::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    QPainter p(this);
    const QColor grey = ToQColor(clGray);
    const QColor colour = isEnabled() ? ToQColor(color_) : grey;
    const int w = width(), h = height();
    if (!icon().isNull()) {
        const int shift = isDown() ? 1 : 0;
        p.setPen(colour);
        p.setBrush(colour);
        p.drawRect(QRect(QPoint(w / 2 - 9 + shift, h / 2 + 4 + shift), QPoint(w / 2 + 8 + shift, h / 2 + 8 + shift)));
        return;
    }
    const int m = h / 5;
    if (!text().isEmpty()) {
        p.setPen(grey);
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(QPolygon({QPoint(m - 1, m - 1), QPoint(w - m + 1, m - 1), QPoint(w - m + 1, h - m + 1),
                                QPoint(m - 1, h - m + 1)}));
        p.setBrush(colour);
        p.drawRect(QRect(QPoint(m + 1, m + 1), QPoint(h, h - m)));
        return;
    }
    p.setPen(grey);
    p.setBrush(colour);
    p.drawRect(QRect(QPoint(m, m), QPoint(w - m, h - m)));
}

// ---------------------------------------------------------------- TColorPicker

TColorPicker::TColorPicker(QWidget* parent, bool isAuto, TColor autoColor, bool flat, const QString& autoCaption,
                           const QString& otherCaption)
    : QFrame(parent), group_(new QButtonGroup(this)), isAuto_(isAuto), autoColor_(autoColor)
{
    setObjectName(QStringLiteral("ColPick"));
    group_->setExclusive(true);
    const int up = isAuto ? 0 : 22;
    resize(170, 210 - up);

    AutoBtn = AddColorButton(5, 4, autoColor, 100);
    AutoBtn->setGeometry(5, 4, 160, 20);
    AutoBtn->setText(autoCaption);
    AutoBtn->setVisible(isAuto);
    for (int i = 0; i < 40; ++i)
        ColBtns[size_t(i)] = AddColorButton(5 + 20 * (i % 8), 30 + 20 * (i / 8) - up, kStandardColors[size_t(i)], 0);
    FSeparator = new QFrame(this);
    FSeparator->setFrameShape(QFrame::HLine);
    FSeparator->setGeometry(5, 135 - up, 160, 2);
    for (int i = 0; i < 16; ++i) {
        CustColBtns[size_t(i)] =
            AddColorButton(5 + 20 * (i % 8), 140 + 20 * (i / 8) - up, CustomColors()[size_t(i)], i);
        CustColBtns[size_t(i)]->installEventFilter(this);
    }
    OtherColBtn = AddColorButton(5, 185 - up, clBlack, 0);
    OtherBtn = new QToolButton(this);
    OtherBtn->setObjectName(QStringLiteral("OtherBtn"));
    OtherBtn->setText(otherCaption);
    OtherBtn->setGeometry(25, 185 - up, 140, 20);
    OtherBtn->setAutoRaise(flat);
    OtherBtn->setFocusPolicy(Qt::NoFocus);
    connect(OtherBtn, &QToolButton::clicked, this, &TColorPicker::OtherColor);
    for (QAbstractButton* b : group_->buttons())
        static_cast<TColBtn*>(b)->setAutoRaise(flat);
}

TColBtn* TColorPicker::AddColorButton(int x, int y, TColor color, int tag)
{
    auto* b = new TColBtn(this);
    b->setGeometry(x, y, 20, 20);
    b->SetColor(color);
    b->Tag = tag;
    group_->addButton(b);
    connect(b, &TColBtn::clicked, this, [this, b] { Clicked(b); });
    return b;
}

void TColorPicker::Clicked(TColBtn* button)
{
    autoClicked_ = button->Tag == 100;
    DDSelColor = button->Color();
    if (OnPicked)
        OnPicked();
}

void TColorPicker::PressColor(TColor color)
{
    for (TColBtn* b : ColBtns)
        if (b->Color() == color) {
            b->setChecked(true);
            return;
        }
    for (TColBtn* b : CustColBtns)
        if (b->Color() == color) {
            b->setChecked(true);
            return;
        }
    OtherColBtn->SetColor(color);
    OtherColBtn->setChecked(true);
}

bool TColorPicker::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        for (TColBtn* b : CustColBtns)
            if (b == watched) {
                EditCustomColor(b);
                return true;
            }
    }
    return QFrame::eventFilter(watched, event);
}

void TColorPicker::EditCustomColor(TColBtn* button)
{
    TColor color = button->Color();
    OtherOk = true;
    const bool ok = ExecuteColorDialog(color);
    OtherOk = false;
    if (ok) {
        button->SetColor(color);
        CustomColors()[size_t(button->Tag)] = color;
    }
    if (window())
        window()->activateWindow();
}

void TColorPicker::OtherColor()
{
    TColor color = OtherColBtn->Color();
    OtherOk = true;
    const bool ok = ExecuteColorDialog(color);
    OtherOk = false;
    if (ok)
        OtherColBtn->SetColor(color);
    if (window())
        window()->activateWindow();
}

// ---------------------------------------------------------------- TColPickDlg

TColPickDlg::TColPickDlg(TColorBtn* sender)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), SendCtrl(sender)
{
    setObjectName(QStringLiteral("ColPickDlg"));
    setAttribute(Qt::WA_DeleteOnClose);
    ColPick = new TColorPicker(this, sender->IsAutomatic, sender->AutomaticColor, sender->DropDownFlat,
                               sender->AutoBtnCaption, sender->OtherBtnCaption);
    ColPick->move(0, 0);
    setFixedSize(ColPick->size());
    ColPick->OnPicked = [this] {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        keyPressEvent(&enter);
    };
}

void TColPickDlg::Drop(TColorBtn* sender)
{
    SendCtrl = sender;
    show();
    activateWindow();
}

void TColPickDlg::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    CloseOk = false;
    // Enter without a click keeps the colour the palette opened on.
    ColPick->DDSelColor = SelectedColor;
    ColPick->PressColor(SelectedColor);
}

void TColPickDlg::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    if (event->key() == Qt::Key_Escape) {
        close();
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        SelectedColor = ColPick->DDSelColor;
        CloseOk = true;
        close();
    }
}

void TColPickDlg::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow() && !ColPick->OtherOk)
        close();
}

void TColPickDlg::closeEvent(QCloseEvent* event)
{
    if (CloseOk && SendCtrl) {
        SendCtrl->ColorChosen(SelectedColor, ColPick->AutoClicked());
        SaveCustomColors(SendCtrl->RegKey());
    }
    CloseOk = false;
    QWidget::closeEvent(event);
}

// ---------------------------------------------------------------- TColorBtn

TColorBtn::TColorBtn(QWidget* parent) : QWidget(parent)
{
    Btn1 = new TColBtn(this);
    Btn1->setObjectName(QStringLiteral("Btn1"));
    Btn1->setCheckable(false);
    Btn1->setAutoRaise(false);
    Btn2 = new QToolButton(this);
    Btn2->setObjectName(QStringLiteral("Btn2"));
    Btn2->setArrowType(Qt::DownArrow);
    Btn2->setAutoRaise(DropDownFlat);
    Btn2->setFocusPolicy(Qt::NoFocus);
    connect(Btn1, &TColBtn::clicked, this, [this] {
        if (OnClick)
            OnClick();
    });
    connect(Btn2, &QToolButton::clicked, this, [this] { DropDown(); });
    SetGlyphType(gtForeground);
    resize(22 + arrowWidth_, 22);
    Arrange();
}

void TColorBtn::SetActiveColor(TColor color)
{
    activeColor_ = color;
    Btn1->SetColor(color);
}

void TColorBtn::SetFlat(bool flat)
{
    flat_ = flat;
    Btn1->setAutoRaise(flat);
    Btn2->setAutoRaise(flat);
}

void TColorBtn::SetDDArrowWidth(int width)
{
    arrowWidth_ = std::max(width, 7);
    Arrange();
}

void TColorBtn::SetGlyphType(TGlyphType type)
{
    glyphType_ = type;
    // The glyph: the letter, the background square or the lines over the colour bar.
    QPixmap glyph(16, 16);
    glyph.fill(Qt::transparent);
    if (type != gtCustom) {
        QPainter p(&glyph);
        p.setPen(Qt::black);
        if (type == gtForeground) {
            QFont f = p.font();
            f.setBold(true);
            f.setPixelSize(11);
            p.setFont(f);
            p.drawText(QRect(0, 0, 16, 11), Qt::AlignCenter, QStringLiteral("A"));
        } else if (type == gtBackground) {
            p.drawRect(3, 1, 9, 8);
        } else {
            for (int y = 2; y <= 8; y += 3)
                p.drawLine(2, y, 13, y);
        }
    }
    Btn1->setIcon(type == gtCustom ? QIcon() : QIcon(glyph));
    Btn1->update();
}

void TColorBtn::SetGlyph(const QPixmap& glyph)
{
    glyphType_ = gtCustom;
    const int side = glyph.height();
    Btn1->setIcon(glyph.isNull() || side == 0 ? QIcon() : QIcon(glyph.copy(0, 0, std::min(side, glyph.width()), side)));
    Btn1->update();
}

void TColorBtn::SetRegKey(const QString& key)
{
    regKey_ = key.isEmpty() ? QStringLiteral("Velt") : key;
}

void TColorBtn::Arrange()
{
    const int h = height();
    if (width() != h + arrowWidth_) {
        resize(h + arrowWidth_, h);
        return; // placed again by the resize
    }
    Btn1->setGeometry(0, 0, h, h);
    Btn2->setGeometry(h, 0, arrowWidth_, h);
}

void TColorBtn::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Arrange();
}

void TColorBtn::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        Btn1->setEnabled(isEnabled());
        Btn2->setEnabled(isEnabled());
    }
}

TColPickDlg* TColorBtn::DropDown()
{
    if (BeforeDropDown)
        BeforeDropDown();
    LoadCustomColors(regKey_);
    auto* dlg = new TColPickDlg(this);
    dlg->SelectedColor = TargetColor;
    dlg->move(Btn1->mapToGlobal(QPoint(0, Btn1->height())));
    dlg->Drop(this);
    return dlg;
}

void TColorBtn::ColorChosen(TColor color, bool autoClicked)
{
    SetActiveColor(color);
    TargetColor = color;
    AutoClicked = autoClicked;
}
