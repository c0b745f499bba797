// The settings window of the fast calibration on a grid: where the design origin comes from, how many
// crosses (or their automatic detection on the source raster), and their spacing.
#pragma once

#include "platform/ui/Component.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QSpinBox;
class QToolButton;
class TValEdit;
struct TRas;

class TFastGrdSet : public ui::Form {
    Q_OBJECT
public:
    // source: the source raster, which automatic detection needs (null: none).
    explicit TFastGrdSet(const TRas* source, QWidget* parent = nullptr);

    bool ok = false;
    QString defaultmapnr;

    QGroupBox* RGorgin;
    TValEdit* VEx;
    TValEdit* VEy;
    QToolButton* ButtonGetBasePoint;
    QCheckBox* ChbAutoDetectCross;
    QSpinBox* SErow;
    QSpinBox* SEcol;
    QGroupBox* RGstep;
    QComboBox* CBsc;
    TValEdit* estep;
    QPushButton* ButtonCrossStepProportional;
    TValEdit* estepY;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QPushButton* BitBtnGrdTools;

    int OriginItem() const;     // RGorgin's item index
    void SetOriginItem(int item);
    int StepItem() const;       // RGstep's item index
    void SetStepItem(int item);

    // The run's spacing of rows (northing) and columns (easting); false, with the message shown, when
    // they cannot make a grid (not positive).
    bool Steps(double& stepY, double& stepX) const;

    void BitBtn1Click();
    void BitBtn2Click();
    void RGorginClick();
    void RGstepClick();
    void ButtonCrossStepProportionalClick();
    void estepChange();
    void ChbAutoDetectCrossClick();
    void clicklbClick();
    void ust1965Click();

private:
    const TRas* source_;
    QButtonGroup* origin_;
    QButtonGroup* step_;
};
