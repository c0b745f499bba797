/*
 * Shows one bitmap in a scroll area and lets the user zoom it, fit it to the window and turn it by
 * quarter turns. The size of the picture widget is the zoom state: zooming and fitting only resize
 * it, and painting scales the exposed part of the bitmap to that size. What is drawn is held by
 * the window, either a clone of the caller's bitmap or one handed over, while turns work on the
 * bitmap behind ivBitmap and then refresh the picture. A newly set or turned bitmap starts again
 * at 100 %.
 */
#include "mainwindow/preview/ImageView.h"

#include "platform/ui/DialogService.h"

#include "mainwindow/raster/BitmapRotate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

TPreviewImage::TPreviewImage(QWidget* parent) : QWidget(parent)
{
    // Qt does not erase the background of an opaque widget, so each path through paintEvent has to
    // fill the exposed area itself, even without a picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Keeps only the pointer: the bitmap must stay alive until another one, or null, is set.
void TPreviewImage::SetPicture(const Bitmap* picture)
{
    picture_ = picture;
    update();
}

void TPreviewImage::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect area = event->rect().intersected(rect());
    if (!picture_ || picture_->IsNull() || area.isEmpty() || width() <= 0 || height() <= 0) {
        painter.fillRect(area, palette().window());
        return;
    }
    // The exposed pixels of the widget, each taking the bitmap pixel under its centre: the bitmap is
    // read only there, straight into the image drawn.
    const double sx = double(picture_->Width()) / width();
    // sx and sy are bitmap pixels per widget pixel. With 4 bitmap pixels across a 12 pixel widget
    // sx is 1/3; if only widget pixel 4 is exposed, x0 is 1 and x1 is 2, and the target runs from
    // 3 to 6, the whole place of bitmap pixel 1. Rounding outwards leaves no gap at the edges of
    // the exposed area.
    const double sy = double(picture_->Height()) / height();
    const int x0 = std::clamp(int(std::floor(area.left() * sx)), 0, picture_->Width() - 1);
    const int y0 = std::clamp(int(std::floor(area.top() * sy)), 0, picture_->Height() - 1);
    // x0 is at most the width less one, so the lower bound x0 + 1 stays within the upper one and
    // at least one column is read.
    const int x1 = std::clamp(int(std::ceil((area.right() + 1) * sx)), x0 + 1, picture_->Width());
    const int y1 = std::clamp(int(std::ceil((area.bottom() + 1) * sy)), y0 + 1, picture_->Height());
    // The target spans the source rectangle's place on the widget, so that the scale stays exact.
    const QRect target(int(std::floor(x0 / sx)), int(std::floor(y0 / sy)), 0, 0);
    const int tw = std::max(1, int(std::ceil(x1 / sx)) - target.left());
    const int th = std::max(1, int(std::ceil(y1 / sy)) - target.top());
    const QImage strip = picture_->ToQImage(QRect(x0, y0, x1 - x0, y1 - y0), QSize(tw, th));
    if (strip.isNull()) {
        painter.fillRect(area, Qt::black);
        return;
    }
    painter.drawImage(target.topLeft(), strip);
}

TImageViewFrm::TImageViewFrm(QWidget* parent)
    : ui::Form(parent, QStringLiteral("ImageViewFrm"), QStringLiteral("TImageViewFrm"))
{
    setWindowTitle(QStringLiteral("Podgląd rastra"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    resize(634, 365);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBarAfterScan = Add(new QToolBar(this), QStringLiteral("ToolBarAfterScan"), QStringLiteral("TToolBar"));
    auto* left = Add(new QToolButton(ToolBarAfterScan), QStringLiteral("SpeedButton4"), QStringLiteral("TSpeedButton"));
    left->setText(QStringLiteral("Obróć o 90 stopni w lewo"));
    auto* right = Add(new QToolButton(ToolBarAfterScan), QStringLiteral("SpeedButton3"), QStringLiteral("TSpeedButton"));
    right->setText(QStringLiteral("Obróć o 90 stopni w prawo"));
    auto* save = Add(new QPushButton(QStringLiteral("Zapisz i wstaw do rysunku"), ToolBarAfterScan), QStringLiteral("BitBtn2"),
                     QStringLiteral("TBitBtn"));
    auto* cancel = Add(new QPushButton(QStringLiteral("Anuluj"), ToolBarAfterScan), QStringLiteral("BitBtn1"),
                       QStringLiteral("TBitBtn"));
    for (QWidget* w : {static_cast<QWidget*>(left), static_cast<QWidget*>(right), static_cast<QWidget*>(save),
                       static_cast<QWidget*>(cancel)})
        ToolBarAfterScan->addWidget(w);
    connect(left, &QToolButton::clicked, this, &TImageViewFrm::TurnLeft);
    connect(right, &QToolButton::clicked, this, &TImageViewFrm::TurnRight);
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    // Ends exec() with the code ui::mrCancel, while accept() above gives QDialog::Accepted, which
    // the tests compare with ui::mrOk.
    connect(cancel, &QPushButton::clicked, this, [this] { done(ui::mrCancel); });
    layout->addWidget(ToolBarAfterScan);

    ScrollBox1 = Add(new QScrollArea(this), QStringLiteral("ScrollBox1"), QStringLiteral("TScrollBox"));
    // The scroll area must leave the widget's size alone, or it would overwrite the zoom.
    ScrollBox1->setWidgetResizable(false);
    Image = Add(new TPreviewImage(ScrollBox1), QStringLiteral("Image"), QStringLiteral("TImage"));
    Image->resize(129, 129);
    ScrollBox1->setWidget(Image);
    layout->addWidget(ScrollBox1, 1);

    auto* panel1 = Add(new QWidget(this), QStringLiteral("Panel1"), QStringLiteral("TPanel"));
    auto* bottom = new QHBoxLayout(panel1);
    bottom->setContentsMargins(0, 0, 0, 0);
    auto* panel2 = Add(new QWidget(panel1), QStringLiteral("Panel2"), QStringLiteral("TPanel"));
    auto* buttons = new QHBoxLayout(panel2);
    buttons->setContentsMargins(0, 0, 0, 0);
    const std::pair<const char*, const char*> zoom[] = {
        {"ToolbarButton971", "+"}, {"ToolbarButton972", "-"}, {"ToolbarButton973", "[ ]"}};
    // Paired by index with the captions in zoom: both arrays must keep the same order.
    void (TImageViewFrm::*handlers[])() = {&TImageViewFrm::ZoomIn, &TImageViewFrm::ZoomOut, &TImageViewFrm::Fit};
    for (int i = 0; i < 3; ++i) {
        auto* b = Add(new QToolButton(panel2), QLatin1String(zoom[i].first), QStringLiteral("TToolbarButton97"));
        b->setText(QLatin1String(zoom[i].second));
        connect(b, &QToolButton::clicked, this, handlers[i]);
        buttons->addWidget(b);
    }
    bottom->addWidget(panel2);
    auto* status = Add(new QStatusBar(panel1), QStringLiteral("StatusBar1"), QStringLiteral("TStatusBar"));
    status->setSizeGripEnabled(false);
    // One label for each width; the position in this list is the index that StatusPanel takes, and
    // ShowResolution relies on 3 and 4.
    for (const int width : {50, 150, 150, 100, 100}) {
        auto* label = new QLabel(status);
        label->setFixedWidth(width);
        status->addWidget(label);
        panels_ << label;
    }
    bottom->addWidget(status, 1);
    layout->addWidget(panel1);
}

TImageViewFrm::~TImageViewFrm() = default;

// Gives null for an index out of range, which makes SetStatusText ignore such a panel.
QLabel* TImageViewFrm::StatusPanel(int index) const
{
    return index >= 0 && index < panels_.size() ? panels_[index] : nullptr;
}

void TImageViewFrm::SetStatusText(int index, const QString& text)
{
    if (QLabel* label = StatusPanel(index))
        label->setText(text);
}

void TImageViewFrm::ShowResolution()
{
    const QLocale locale;
    SetStatusText(3, QStringLiteral("Xdpi: ") + locale.toString(ivFileInfo.Xdpi, 'g', QLocale::FloatingPointShortest));
    SetStatusText(4, QStringLiteral("Ydpi: ") + locale.toString(ivFileInfo.Ydpi, 'g', QLocale::FloatingPointShortest));
}

// The caller's bitmap must outlive its use here, because a turn writes to it through ivBitmap.
// Changes the caller makes later do not show until SetBitmap is called again. Null leaves an empty
// picture.
void TImageViewFrm::SetBitmap(Bitmap* bitmap)
{
    ivBitmap = bitmap;
    copy_ = bitmap ? bitmap->Clone() : Bitmap();
    ShowPicture();
}

void TImageViewFrm::SetOwnBitmap(Bitmap bitmap)
{
    own_ = std::move(bitmap);
    copy_ = Bitmap();
    ivBitmap = &own_;
    ShowPicture();
}

// The address in ivBitmap tells which bitmap is shown: own_ directly, otherwise copy_. An empty
// bitmap is passed on as null, so code that gets a Picture() can divide by its sides.
void TImageViewFrm::ShowPicture()
{
    const Bitmap* shown = ivBitmap == &own_ ? &own_ : &copy_;
    Image->SetPicture(shown->IsNull() ? nullptr : shown);
    if (!shown->IsNull())
        SetImageSize(shown->Width(), shown->Height());
}

// The window must have been created with new, and pointers to it are invalid once it is closed.
void TImageViewFrm::ShowNonModal()
{
    setAttribute(Qt::WA_DeleteOnClose, true);
    setModal(false);
    show();
}

// At least one pixel a side: fitting a very flat picture can round its height to 0.
void TImageViewFrm::SetImageSize(int width, int height)
{
    Image->resize(std::max(width, 1), std::max(height, 1));
}

namespace {

// The other side of the picture for a new size of one side, by the bitmap's aspect ratio.
int ByAspect(int side, int bitmapSide, int bitmapOther)
{
    return int(std::lround(double(bitmapOther) * side / bitmapSide));
}

} // namespace

void TImageViewFrm::ZoomIn()
{
    const Bitmap* picture = Image->Picture();
    if (!picture)
        return;
    // The width comes from the bitmap's proportions and not from the current width, so rounding
    // errors do not add up over several steps. A 50 x 100 bitmap goes to 140 high and 70 wide.
    const long height = std::lround(Image->height() * 1.4);
    const long width = std::lround(double(picture->Width()) * double(height) / picture->Height());
    // A widget cannot grow past Qt's size limit: zooming stops there.
    if (height > QWIDGETSIZE_MAX || width > QWIDGETSIZE_MAX)
        return;
    SetImageSize(int(width), int(height));
}

void TImageViewFrm::ZoomOut()
{
    const Bitmap* picture = Image->Picture();
    // Heights below 30 are left as they are, so the smallest result of a step is 21, from 30.
    if (!picture || Image->height() < 30)
        return;
    // Fixed point with four decimals, as the height over 1.4 rounded.
    const long long scaled = (static_cast<long long>(Image->height()) * 10000 * 10000 / 14000 + 5000) / 10000;
    // For a height of 40 the quotient is 285714, and with 5000 added the division gives 29. The
    // product needs 64 bits: 40 times 10000 times 10000 is already beyond a 32-bit int.
    const int height = int(std::max(1LL, scaled));
    SetImageSize(ByAspect(height, picture->Height(), picture->Width()), height);
}

void TImageViewFrm::Fit()
{
    const Bitmap* picture = Image->Picture();
    const QSize client = ScrollBox1->viewport()->size();
    if (!picture || client.width() < 5 || client.height() < 5)
        return;
    // A widget relatively taller than the client is limited by the height, otherwise by the width.
    // A 1000 x 100 picture in a 320 x 220 client compares 0.1 with 0.69 and becomes 320 x 32.
    if (double(Image->height()) / Image->width() > double(client.height()) / client.width())
        SetImageSize(ByAspect(client.height(), picture->Height(), picture->Width()), client.height());
    else
        SetImageSize(client.width(), ByAspect(client.width(), picture->Width(), picture->Height()));
}

void TImageViewFrm::Turned(bool right)
{
    if (!ivBitmap || ivBitmap->IsNull())
        return;
    // The widget may be pointing at own_, the very bitmap being turned, so it lets go first. Both
    // outcomes below set the picture again, a failed turn also at 100 % and with the resolution
    // unchanged.
    Image->SetPicture(nullptr);
    if (!(right ? RotateBitmapRight90(*ivBitmap) : RotateBitmapLeft90(*ivBitmap))) {
        ShowPicture();
        return;
    }
    std::swap(ivFileInfo.Xdpi, ivFileInfo.Ydpi);
    ShowResolution();
    // An own bitmap is drawn directly, but for the caller's the clone still holds the old
    // orientation and has to be made anew.
    if (ivBitmap == &own_)
        ShowPicture();
    else
        SetBitmap(ivBitmap);
}

void TImageViewFrm::TurnRight()
{
    Turned(true);
}

void TImageViewFrm::TurnLeft()
{
    Turned(false);
}
