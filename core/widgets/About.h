// The about box: the program's name and version and the maker's web address.
#pragma once

#include "platform/ui/Component.h"

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TRUrllabel;

class TAboutBox : public ui::Form {
    Q_OBJECT
public:
    TAboutBox();

    QFrame* Panel1;
    QLabel* ProductName;
    TRUrllabel* RUrllabel1;
    QPlainTextEdit* InfoBox;
    QPushButton* OKButton;

    bool InfoBoxVisible() const;
    // Shown, the box grows by 100 pixels to hold it.
    void SetInfoBoxVisible(bool visible);

protected:
    void showEvent(QShowEvent* event) override;
};
