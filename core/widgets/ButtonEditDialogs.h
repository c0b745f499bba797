// The save dialog with a button and an edit in a panel below the standard controls (the save-as dialog
// of rasters puts its Options button there).
#pragma once

#include "core/widgets/Win2kdlg.h"

#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

class TButtonEditSaveDialog : public TSaveDialogEx {
public:
    TButtonEditSaveDialog() = default;

    QString ButtonCaption = QStringLiteral("Button");
    bool ButtonEnabled() const { return buttonEnabled_; }
    // Takes effect at once while the dialog is open.
    void SetButtonEnabled(bool enabled);
    bool EditVisible = true;
    // Follows the edit while the dialog is open.
    QString EditText = QStringLiteral("Text");
    // 0: the button's own width.
    int ButtonWidth = 0;
    std::function<void(TButtonEditSaveDialog* sender)> OnButtonClick;

    // While the dialog is open.
    QFrame* BottomPanel() const { return panel_; }
    QPushButton* BottomButton() const { return button_; }
    QLineEdit* BottomEdit() const { return edit_; }

protected:
    void DialogShow(QFileDialog& dialog) override;
    void DialogClose(QFileDialog& dialog) override;

private:
    bool buttonEnabled_ = true;
    QPointer<QFrame> panel_;
    QPointer<QPushButton> button_;
    QPointer<QLineEdit> edit_;
};
