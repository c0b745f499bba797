// The image converter's dialogs: the save-as dialog with an Options button and the options form for
// TIFF compression and JPEG quality. The form only shows the rules of VTimgcvtOption.h.
#pragma once

#include "core/VTimgcvt.h"
#include "platform/ui/Component.h"

#include <array>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QWidget;

class TVtImgCvtOptionFrm : public ui::Form {
    Q_OBJECT
public:
    TVtImgCvtOptionFrm();

    QTabWidget* PageControl1;
    QWidget* TabSheetTIF;
    QWidget* TabSheetJPG;
    QGroupBox* GroupBox1;
    // In the order of kOptionCompressionCodes: "Domyślna", "Brak", "CCITT FAX 3", ... "LZW".
    std::array<QRadioButton*, 8> RadioButtons;
    QLabel* LabelQuality;
    QSpinBox* SpinEditJPG;
    QPushButton* BitBtnOK;
    QPushButton* BitBtnCancel;

    bool modalresult_ = false;
    // The code of the checked radio button.
    int CheckedCompression() const;
};

// kind 2 TIFF, 3 JPEG; other kinds answer false at once. True on OK, with the compression or quality set.
bool ShowImageOptions(int kind, TPixelFormat format, bool showDefault, bool bitmapKnown, TIMG_FILE_INFO& info);

// True when the user confirmed a name; the name and options are then returned and, with saveNow, the
// bitmap is written at once. The bitmap may be null.
bool SaveImageAsDialog(const Bitmap* bitmap, QString& fileName, bool saveNow, TIMG_FILE_INFO& info);
