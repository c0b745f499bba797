// The application chooser: the listed applications of the apps folders, a program picked from disk,
// and entries added to or removed from the list. It runs in whichever process hosts the server object.
#pragma once

#include "platform/ui/Component.h"

#include <QString>

class QMenu;
class QAction;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class TRUrllabel;

class THookplaneSvrAppsFrm : public ui::Form {
    Q_OBJECT
public:
    explicit THookplaneSvrAppsFrm(QWidget* parent = nullptr);

    QTableWidget* StringGrid1;
    QMenu* PopupMenu1;
    QAction* MenuItemAddApp;
    QAction* MenuItemDeleteApp;
    QPlainTextEdit* Memo1; // hidden: the ini file of each grid row, line by line
    QPushButton* BitBtnRun;
    QPushButton* BitBtnBrowse;
    QPushButton* BitBtnCancel;
    TRUrllabel* RUrllabel1;

    // The program chosen; empty when the user cancelled.
    QString selectedpath;

    void FillAppGrid();
    void BitBtnRunClick();
    void BitBtnCancelClick();
    void BitBtnBrowseClick();
    void MenuItemAddAppClick();
    void MenuItemDeleteAppClick();

protected:
    void showEvent(QShowEvent* event) override;
    // Escape: as the cancel button.
    void reject() override;

private:
    void FormShow();
    void SetTopMost(bool on);
    QString OpenFilter() const;
    // The ini file of the current row; empty for the empty row.
    QString CurrentIniFile() const;

    QString LanguageName;
};

// Shows the chooser modally and answers the program picked. Counts as cancelled, logged, where nobody
// can answer: no QApplication in the host, or the interactive policy on the offscreen platform.
QString ChooseHpApp();
