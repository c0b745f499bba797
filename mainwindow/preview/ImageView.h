// The raster preview window: one bitmap in a scrollable area with zoom and fit, a status bar of file
// options, and for a scanned image a tool bar that turns it by quarter turns and confirms or cancels.
#pragma once

#include "core/Bitmap.h"
#include "core/VTimgcvt.h"
#include "platform/ui/Component.h"

#include <QWidget>

class QLabel;
class QScrollArea;
class QToolBar;
class QToolButton;
class QPushButton;

// The picture: paints only the part of the bitmap that is exposed, scaled to the widget's size.
class TPreviewImage : public QWidget {
    Q_OBJECT
public:
    explicit TPreviewImage(QWidget* parent);
    void SetPicture(const Bitmap* picture);
    const Bitmap* Picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const Bitmap* picture_ = nullptr;
};

class TImageViewFrm : public ui::Form {
    Q_OBJECT
public:
    explicit TImageViewFrm(QWidget* parent = nullptr);
    ~TImageViewFrm() override;

    // Shows the caller's bitmap (which the turns change in place) through a copy of it.
    void SetBitmap(Bitmap* bitmap);
    // Shows a bitmap that the window keeps for itself; the window no longer refers to anything of the
    // caller's, and a preview shown without modality may outlive its record.
    void SetOwnBitmap(Bitmap bitmap);
    // Shows the window without modality; it frees itself when closed.
    void ShowNonModal();

    void ZoomIn();
    void ZoomOut();
    void Fit();
    void TurnRight();
    void TurnLeft();

    Bitmap* ivBitmap = nullptr;
    TIMG_FILE_INFO ivFileInfo;

    QScrollArea* ScrollBox1;
    TPreviewImage* Image;
    QToolBar* ToolBarAfterScan;
    QLabel* StatusPanel(int index) const;
    void SetStatusText(int index, const QString& text);
    // Panels 3 and 4: "Xdpi: " and "Ydpi: " with the resolution of ivFileInfo (kept up to date by the turns).
    void ShowResolution();

private:
    void ShowPicture();
    void SetImageSize(int width, int height);
    void Turned(bool right);

    Bitmap own_;
    Bitmap copy_;
    QList<QLabel*> panels_;
};
