// The placement dialog of a raster being loaded: typed corner and one dimension, print resolution and
// scale, a rectangle picked in the drawing, the selected elements' extent, or the file's georeference.
#pragma once

#include "mainwindow/rasters/placement/RasterPlacement.h"
#include "platform/ui/Component.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QToolButton;
class TValEdit;

class TRasCoordDlgFrm : public ui::Form {
    Q_OBJECT
public:
    // mapScale is the program's "MapScaleDenominator": shown in CBSc, set from it on OK.
    TRasCoordDlgFrm(int& mapScale, int cadType, QWidget* parent = nullptr);

    QRadioButton* RBUseElm;
    QRadioButton* RBGetCoord;
    QRadioButton* RBUseGeoref;
    QRadioButton* RBPickRect;
    QGroupBox* RGMetod;
    TValEdit* VEXBottom;
    TValEdit* VEYLeft;
    QToolButton* SpeedButtonGetBasePoint;
    QGroupBox* RGDim;
    TValEdit* VEHeight;
    TValEdit* VEWidith;
    TValEdit* VEXTop;
    TValEdit* VEYRight;
    QComboBox* CBDPI;
    QComboBox* CBSc;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

    bool DisableEvents = false;

    int DimIndex() const;
    void SetDimIndex(int index);
    TPlacementChoice Choice() const;

    void RGMetodClick();
    void RGDimClick();
    void VEHeightChange();
    void VEWidithChange();
    void VEXTopChange();
    void VEYRightChange();
    void SpeedButtonGetBasePointClick();
    // Checks the choice (a warning, and false, when it cannot place a raster) and takes the scale.
    bool BitBtn1Click();

    void done(int result) override;

private:
    // Sets `target` from the others without running its own change handler.
    void Linked(TValEdit* target, double value);

    int& mapScale_;
    int cadType_;
    QButtonGroup* dims_;
};
