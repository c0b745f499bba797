// The window of "find and attach by pointing": the folder to search, the file types and kinds of
// georeference that make a raster a candidate, and how the user points (a rectangle or a point, once
// or again and again). It keeps its choices between uses.
#pragma once

#include "mainwindow/rasters/search/FindRasters.h"
#include "platform/ui/Component.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

class TFindAndAttachFrm : public ui::Form {
    Q_OBJECT
public:
    explicit TFindAndAttachFrm(QWidget* parent = nullptr);

    QGroupBox* GroupBoxFilesLocation;
    QLabel* LabelFolder;
    QLineEdit* EditFolder;
    QToolButton* EditFolderBrowse; // the folder dialog of EditFolder
    QCheckBox* CheckBoxSubfolders;
    QGroupBox* GroupBoxFileType;
    QCheckBox* CheckBoxBMP;
    QCheckBox* CheckBoxTIF;
    QCheckBox* CheckBoxJPG;
    QCheckBox* CheckBoxPNG;
    QGroupBox* GroupBoxGeoreferenceType;
    QCheckBox* CheckBoxWordFile;
    QCheckBox* CheckBoxGeoTIFF;
    QCheckBox* CheckBoxGEO;
    QGroupBox* GroupBoxMode;
    QRadioButton* RadioButtonRect;
    QRadioButton* RadioButtonPoint;
    QCheckBox* CheckBoxRepeating;
    QPushButton* BitBtnOK;

    // BitBtnOK is enabled when a file type and a kind of georeference are ticked and the folder exists.
    void UpdateOkButton();
    // Every check box and the folder edit report their changes here.
    void CheckBoxBMPClick();
    void FormShow();
    // The choices as the folder search takes them, read on the user-interface thread.
    TFindRastersChoice Choice() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BrowseFolder();
};
