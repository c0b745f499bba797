// The settings window of the CAD link: detection or choice, automatic settings, the order of the
// preferred platforms, and per platform its connection technology and options, read and written
// through the registry one platform at a time.
#pragma once

#include "platform/ui/Component.h"

#include <QString>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
struct CadLinkSettings;

class THookplanecplFrm : public ui::Form {
    Q_OBJECT
public:
    explicit THookplanecplFrm(QWidget* parent = nullptr);

    // Set by every change of an option.
    bool ConfigIsChanged = false;

    // Removes the pages of the platforms not wanted and makes the platform's page the current one.
    void ShowSheetByCAD(int CadType, int CadVersion, bool ShowOtherSheets);

    QTabWidget* PageControl1;
    QRadioButton* RadioButtonAutoDetectPlatform;
    QRadioButton* RadioButtonShowSelectPlatformDialog;
    QListWidget* ListBoxCads;
    QPushButton* ButtonPrefCADup;
    QPushButton* ButtonPrefCADdown;
    QLabel* LabelModeInfo;
    QCheckBox* CheckBoxUseAutoSettings;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();
    void OptionClick();
    void ListBoxCadsClick();
    void ButtonPrefCADupClick();
    void ButtonPrefCADdownClick();

protected:
    void showEvent(QShowEvent* event) override;

public:
    // One option control of a platform page and the member of the link state it edits.
    struct Option {
        enum class Kind { Truth, ComObjMode, Automation, Text };
        Kind kind;
        QWidget* control;
        bool CadLinkSettings::*truth = nullptr;
        QString CadLinkSettings::*text = nullptr;
    };
    struct Page {
        QWidget* sheet;
        int cadType;
        int cadVersion;
        std::vector<Option> options;
    };

private:
    void AddPage(const char* name, const QString& caption, int cadType, int cadVersion,
                 const std::vector<Option>& options);
    // The pages that still exist, in the order of the table.
    std::vector<const Page*> LivePages() const;
    void RemovePage(const char* name);
    void LoadPage(const Page& page);
    void StorePage(const Page& page);
    QCheckBox* Check(const char* name, const QString& caption);
    QRadioButton* Radio(const char* name, const QString& caption);
    QWidget* Sheet(const QString& name) const;

    std::vector<Page> pages_;
    QList<QWidget*> options_;
    // Opened for this platform (CorelDRAW shares the TurboCAD page).
    int openedType_ = 0;
};

// Shows the settings window for the current platform modally; edits act from the next start.
// Never shown in batch mode.
void ShowCadSettingsWindow(bool ShowOtherSheets);
