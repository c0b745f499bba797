// The options dialog: the program-wide options on four pages. OK copies the controls into the values
// it was given and writes them to the settings file; Cancel changes nothing.
#pragma once

#include "mainwindow/options/MainOptions.h"
#include "platform/ui/Component.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

class TOptionsFrm : public ui::Form {
    Q_OBJECT
public:
    // The dialog edits these values; the classic tool-bar box starts from panelTopVisible.
    TOptionsFrm(TMainOptions& values, bool panelTopVisible, QWidget* parent = nullptr);

    void FormShow();
    void RadioButtonUseLinesClick();
    void Button1Click();
    void Button2Click();
    void EditExternalEditorChange();
    // OK: the controls into the values, then the settings file (a failed write is shown, the values
    // stay changed).
    void BitBtn1Click();
    // Picks the own editor with a file dialog.
    void BrowseExternalEditor();

    // The working TIFF compression codes, changed by "Zmień..." until OK.
    int WorkingCompressionMono = 0;
    int WorkingCompressionColor = 0;

    QTabWidget* PageControl1;
    QCheckBox* CheckBoxAutoinvertRaster;
    QCheckBox* CheckBoxAutoSaveGeoRef;
    QCheckBox* CheckBoxAutoSaveReport;
    QCheckBox* CheckBoxEnableFastC;
    QCheckBox* CheckBoxClassicSheetsmith;
    QRadioButton* RadioButtonAutoReadCP[3];
    QRadioButton* RadioButtonUseLines;
    QRadioButton* RadioButtonUseTexts;
    QComboBox* ComboBoxReadCPTextsFormats;
    QLabel* LabelTextsFormats;
    QRadioButton* RadioButtoneadCPUseLastEditingLayer;
    QRadioButton* RadioButtoneadCPUseSelectedElements;
    QCheckBox* CheckBoxReadCPIgnorePoinstOutsideRaster;
    QRadioButton* RadioButtonReadCPFirstAtRaster;
    QRadioButton* RadioButtonReadCPFirstAtDrawing;
    QCheckBox* CheckBoxReadCPClearTableBefore;
    QLabel* LabelDefaultTIFFCompressionMono;
    QLabel* LabelDefaultTIFFCompressionColor;
    QSpinBox* SpinEditDefaultJPEGQuality;
    QRadioButton* RadioButtonUseDefaultImageSetup;
    QRadioButton* RadioButtonUseOryginalImageSetup;
    QCheckBox* CheckBoxShowRasterEditingWarnings;
    QCheckBox* CheckBoxEditReplaceOriginalFile;
    QCheckBox* CheckBoxResizeAfterCrop;
    QRadioButton* RadioButtonExternalEditorPaint;
    QRadioButton* RadioButtonExternalEditorWindowsDefault;
    QRadioButton* RadioButtonExternalEditorUser;
    QLineEdit* EditExternalEditor;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowCompressionNames();
    bool ChangeCompression(int& code, bool mono);

    TMainOptions& values_;
    bool panelTopVisible_;
};
