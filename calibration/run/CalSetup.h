// The calibration settings window: confirms a calibration that makes a new raster, shows the fit's
// method and parameters, and takes the new raster's rotation and whether it replaces the source file.
// Created at its first use and kept, so that its choices persist while the program runs.
#pragma once

#include "platform/ui/Component.h"

#include <QString>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TValEdit;

class TCalSetupFrm : public ui::Form {
    Q_OBJECT
public:
    explicit TCalSetupFrm(QWidget* parent = nullptr);

    QLabel* Label1;
    QPlainTextEdit* Memo1;
    QGroupBox* GroupBoxRasterRotation;
    QRadioButton* RadioButtonRotZero;
    QRadioButton* RadioButtonRotOptimal;
    QRadioButton* RadioButtonRotSame;
    QRadioButton* RadioButtonRotOther;
    TValEdit* EditRot;
    QCheckBox* CheckBoxOverwriteSrcRaster;
    QLabel* Label2;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

    // Before each showing: the question, the run's text, and the rotations the CAD can place. Without
    // rotated rasters only "bez obrotu" stays enabled, and it is checked; otherwise a fitted angle
    // (degrees) beyond 5 degrees checks "optymalny". Choices are never reset between runs.
    void PrepareForRun(const QString& runText, bool rotationSupported, double helmertAngle);

    // OK stays refused while the chosen rotation's edit holds no number.
    void done(int result) override;

    // The new raster's rotation (radians, counter-clockwise) by the checked choice: 0, the fit's
    // (minus the angle "E", degrees), the source raster's, or minus the typed degrees.
    double NewRasterRotation(double helmertAngle, double sourceRotation) const;

private:
    void RadioButtonRotOtherClick();
    void CheckBoxOverwriteSrcRasterClick(bool checked);
};

// The program's settings window, created at its first use (owned by the application).
TCalSetupFrm& CalSetupWindow();
// Frees the window at the main window's close.
void FreeCalSetupWindow();
