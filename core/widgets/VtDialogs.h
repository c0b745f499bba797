// A message box and a one-line input query that stay in front of every other window (a CAD program's
// window would otherwise cover them).
#pragma once

#include "platform/ui/Component.h"

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

class TVtInputQueryFrm : public ui::Form {
    Q_OBJECT
public:
    TVtInputQueryFrm();

    QLabel* Label1;
    QLineEdit* Edit1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;

    bool Result() const { return rslt; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool rslt = false;
};

// Modal message box with one OK button.
void ShowMessageDialog(const QString& caption, const QString& message);
// True when the user pressed OK; then the value holds the edited text, otherwise it is unchanged.
bool InputQueryDialog(const QString& caption, const QString& prompt, QString& value);
// The edited text when the user pressed OK, otherwise an empty text.
QString InputQueryText(const QString& caption, const QString& prompt, const QString& initialText);
