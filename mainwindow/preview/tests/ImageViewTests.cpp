/*
 * Checks the preview window with small bitmaps made in memory: which bitmap it shows, the
 * arithmetic of zoom and fit, the effect of turns, the painted colours, and how the window closes.
 * Most checks read the size of the picture widget, since that is the zoom. Tests that depend on
 * layout or painting show the window and run the event loop before they measure.
 */
#include "mainwindow/preview/ImageView.h"
#include "platform/ui/DialogService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

Bitmap Filled(int width, int height, int bits, uint32_t value)
{
    Bitmap b(width, height, bits);
    b.FillRect(QRect(0, 0, width, height), value);
    return b;
}

TEST(ImageView, ShowsTheBitmapAtFullSizeThroughItsOwnCopy)
{
    Bitmap bitmap = Filled(30, 20, 24, 0x123456);
    TImageViewFrm view;
    view.SetBitmap(&bitmap);
    EXPECT_EQ(view.ivBitmap, &bitmap);
    EXPECT_EQ(view.Image->size(), QSize(30, 20));
    ASSERT_NE(view.Image->Picture(), nullptr);
    EXPECT_NE(view.Image->Picture(), &bitmap) << "the picture is a copy";
    // Blackening the caller's bitmap afterwards must not reach the picture, which shows that the
    // pixels were cloned and not shared.
    bitmap.FillRect(QRect(0, 0, 30, 20), 0);
    EXPECT_EQ(view.Image->Picture()->Pixel(3, 3), 0x123456u);
}

TEST(ImageView, ZoomSteps)
{
    Bitmap bitmap = Filled(200, 40, 8, 1);
    TImageViewFrm view;
    view.SetBitmap(&bitmap);
    // The width follows from the new height: 200 * 29 / 40 is 145.
    view.ZoomOut();
    EXPECT_EQ(view.Image->size(), QSize(145, 29)) << "40 / 1.4 rounds to 29";
    view.ZoomOut();
    EXPECT_EQ(view.Image->height(), 29) << "below 30 no further zoom out";

    Bitmap tall = Filled(50, 100, 8, 1);
    view.SetBitmap(&tall);
    view.ZoomIn();
    EXPECT_EQ(view.Image->size(), QSize(70, 140));
    view.ZoomOut();
    EXPECT_EQ(view.Image->size(), QSize(50, 100));
}

TEST(ImageView, ZoomInStopsAtTheWidgetSizeLimit)
{
    Bitmap bitmap = Filled(4, 2, 1, 1);
    TImageViewFrm view;
    view.SetBitmap(&bitmap);
    // A hundred steps of 1.4 would go far past the limit, so the last ones must change nothing.
    for (int i = 0; i < 100; ++i)
        view.ZoomIn();
    EXPECT_LE(view.Image->width(), QWIDGETSIZE_MAX);
    // The step that was refused would have been about 1.4 times larger, so the width reached is
    // above the limit divided by 1.5.
    EXPECT_GT(view.Image->width(), QWIDGETSIZE_MAX / 1.5) << "it grew up to the limit";
    EXPECT_EQ(view.Image->width(), 2 * view.Image->height());
}

TEST(ImageView, FitTakesTheTighterSide)
{
    TImageViewFrm view;
    view.show();
    view.ScrollBox1->setFixedSize(320, 220);
    QApplication::processEvents();
    // The client is measured, not assumed to be 320 x 220, because the scroll area's frame takes
    // some of it. The value stays usable below: the wide picture can only bring a horizontal bar,
    // which costs no width, and the tall one a vertical bar, which costs no height.
    const QSize client = view.ScrollBox1->viewport()->size();
    ASSERT_GE(client.width(), 5);

    Bitmap wide = Filled(1000, 100, 24, 0);
    view.SetBitmap(&wide);
    view.Fit();
    EXPECT_EQ(view.Image->width(), client.width());
    EXPECT_EQ(view.Image->height(), qRound(100.0 * client.width() / 1000));

    Bitmap tall = Filled(100, 1000, 24, 0);
    view.SetBitmap(&tall);
    view.Fit();
    EXPECT_EQ(view.Image->height(), client.height());
    EXPECT_EQ(view.Image->width(), qRound(100.0 * client.height() / 1000));

    view.ScrollBox1->setFixedSize(4, 220);
    QApplication::processEvents();
    view.SetBitmap(&wide);
    view.Fit();
    EXPECT_EQ(view.Image->size(), QSize(1000, 100)) << "a client under 5 pixels changes nothing";
}

TEST(ImageView, TurnsChangeTheCallersBitmapAndExchangeTheResolution)
{
    Bitmap bitmap(3, 2, 24);
    // Each pixel holds its own position, with rows 0 1 2 and 10 11 12. After a right turn the rows
    // are 10 0, 11 1 and 12 2, so the top left pixel is 10.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            bitmap.SetPixel(x, y, uint32_t(10 * y + x));
    TImageViewFrm view;
    view.SetBitmap(&bitmap);
    view.ivFileInfo.Xdpi = 300;
    view.ivFileInfo.Ydpi = 150;
    // Zooms to 5 x 3 first, so that the size checked after the turn shows the zoom was dropped.
    view.ZoomIn();
    view.TurnRight();
    EXPECT_EQ(bitmap.Width(), 2);
    EXPECT_EQ(bitmap.Height(), 3);
    EXPECT_EQ(bitmap.Pixel(0, 0), 10u);
    EXPECT_EQ(view.Image->size(), QSize(2, 3)) << "100 % after a turn";
    EXPECT_EQ(view.ivFileInfo.Xdpi, 150);
    EXPECT_EQ(view.ivFileInfo.Ydpi, 300);
    EXPECT_EQ(view.StatusPanel(3)->text(), QStringLiteral("Xdpi: 150")) << "the status bar follows";
    EXPECT_EQ(view.StatusPanel(4)->text(), QStringLiteral("Ydpi: 300"));
    // The opposite turn has to bring back each pixel and the first resolution.
    view.TurnLeft();
    EXPECT_EQ(bitmap.Width(), 3);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(bitmap.Pixel(x, y), uint32_t(10 * y + x));
    EXPECT_EQ(view.ivFileInfo.Xdpi, 300);
    EXPECT_EQ(view.Image->Picture()->Pixel(1, 0), 1u) << "the picture follows the turn";
}

TEST(ImageView, PaintsTheVisiblePartInTheBitmapsColours)
{
    Bitmap bitmap(400, 300, 1);
    bitmap.FillRect(QRect(0, 0, 400, 300), 1); // white
    bitmap.FillRect(QRect(0, 0, 200, 300), 0); // left half black
    TImageViewFrm view;
    view.SetOwnBitmap(std::move(bitmap));
    view.show();
    QApplication::processEvents();
    // The strip covers columns 190 to 209 across the colour border at 200, so its pixels 2 and 17
    // are columns 192 and 207, one on each side.
    const QImage shown = view.Image->grab(QRect(190, 100, 20, 10)).toImage();
    EXPECT_EQ(QColor(shown.pixel(2, 5)), QColor(Qt::black));
    EXPECT_EQ(QColor(shown.pixel(17, 5)), QColor(Qt::white));
    view.Fit();
    QApplication::processEvents();
    // After the fit only pixels near the outer edges are sampled, far from the border in the
    // middle where scaling could mix colours.
    const QImage fitted = view.Image->grab().toImage();
    EXPECT_EQ(QColor(fitted.pixel(2, 2)), QColor(Qt::black));
    EXPECT_EQ(QColor(fitted.pixel(fitted.width() - 3, 2)), QColor(Qt::white));
}

TEST(ImageView, WithoutModalityItFreesItselfOnClose)
{
    // QPointer turns null when the window is destroyed, so the test can ask about it after the
    // close.
    QPointer<TImageViewFrm> view = new TImageViewFrm;
    view->SetOwnBitmap(Filled(5, 5, 8, 3));
    view->ShowNonModal();
    EXPECT_TRUE(view->isVisible());
    view->close();
    // Deletion on close is posted as a deferred event, which has to be delivered by hand here
    // because no event loop is running.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.isNull());
}

TEST(ImageView, StatusPanels)
{
    TImageViewFrm view;
    view.SetStatusText(3, QStringLiteral("Xdpi: 300"));
    EXPECT_EQ(view.StatusPanel(3)->text(), QStringLiteral("Xdpi: 300"));
    EXPECT_EQ(view.StatusPanel(0)->text(), QString());
    EXPECT_EQ(view.StatusPanel(1)->width(), 150);
    // There are five panels, so index 5 is the first one past the end.
    EXPECT_EQ(view.StatusPanel(5), nullptr);
}

} // namespace

TEST(ImageView, AfterAScanItsButtonsAnswerOkAndCancel)
{
    for (const auto& [button, result] : {std::pair{"BitBtn2", int(ui::mrOk)}, std::pair{"BitBtn1", int(ui::mrCancel)}}) {
        SCOPED_TRACE(button);
        TImageViewFrm view;
        view.SetOwnBitmap(Filled(5, 5, 8, 3));
        // exec() blocks, so the click is queued beforehand and runs once the dialog's own event
        // loop has started. The button is looked up by the component name given to it in the
        // constructor.
        QTimer::singleShot(0, &view, [&view, name = button] {
            qobject_cast<QAbstractButton*>(view.FindComponent(QLatin1String(name)))->click();
        });
        EXPECT_EQ(view.exec(), result);
    }
}
