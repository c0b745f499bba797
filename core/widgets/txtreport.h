// The text report window (the calibration report and the like): shown without modality, in front of the
// CAD; the text can be saved or opened in the system's text editor. Closing the window frees it.
#pragma once

#include "platform/ui/Component.h"

#include <functional>

class QPlainTextEdit;
class QToolButton;
class QPushButton;
class QFrame;

class TtxtreportF : public ui::Form {
    Q_OBJECT
public:
    explicit TtxtreportF(QWidget* parent = nullptr);

    QPlainTextEdit* Memo1;
    QFrame* Panel1;
    QToolButton* BtnSave;
    QToolButton* BtnEdit;
    QPushButton* BtnOK;

    void SetReportText(const QString& text);
    void SetWordWrap(bool on);

    // Opens a file with the program registered for it (working folder given); tests replace it.
    static std::function<void(const QString& file, const QString& workingFolder)> OpenDocument;
    // The file the edit button writes: program name, "-", the lower-case report word, ".txt",
    // in the private temporary folder.
    static QString EditFileName();

    void BtnSaveClick();
    void BtnEditClick();
    void BtnOKClick();
};
