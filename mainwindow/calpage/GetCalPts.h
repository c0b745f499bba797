// The window that starts clicking pairs of control points in the drawing: whether a line is drawn
// after each pair, and the layer, colour, weight and line style set before. Its nine controls keep
// their states in the settings file: loaded when it is made, saved by Start.
#pragma once

#include "platform/ui/Component.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

class TGetCalPtsFrm : public ui::Form {
    Q_OBJECT
public:
    explicit TGetCalPtsFrm(QWidget* parent = nullptr);

    QCheckBox* CheckBoxCpVectorPlace;
    QCheckBox* CheckBoxCpVectorSetLayer;
    QLineEdit* EditCpVectorLayer;
    QCheckBox* CheckBoxCpVectorSetColor;
    QLineEdit* EditCpVectorColor;
    QCheckBox* CheckBoxCpVectorSetWeight;
    QLineEdit* EditCpVectorWeight;
    QCheckBox* CheckBoxCpVectorSetLStyle;
    QLineEdit* EditCpVectorLStyle;
    QPushButton* BtnStart;
    QPushButton* BtnCancel;

    void FormCreate();
    void BtnStartClick();

private:
    QList<QObject*> StateControls() const;
};
