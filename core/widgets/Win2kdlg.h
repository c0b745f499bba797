// The open and save dialogs of the class library on Qt's own (non-native) file dialog, so that windows
// can add controls to it. They take the class library's filter texts ("Text (*.txt)|*.txt|All|*.*"), a
// 1-based FilterIndex and a default extension, and run through the dialog service.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QFileDialog;

// The name filters of a filter text for Qt, one per type: "description (patterns)" with the patterns
// separated by blanks and "*.*" made "*" (Qt's "*.*" would hide names without a dot).
QStringList QtNameFilters(const QString& filter);
// The Qt name filter of a 1-based type (the first one for an index out of range), and back; 0 when none.
QString QtNameFilterAt(const QString& filter, int filterIndex);
int FilterIndexOf(const QString& filter, const QString& qtNameFilter);

class TFileDialogEx {
public:
    virtual ~TFileDialogEx() = default;

    QString Title;
    QString Filter;
    int FilterIndex = 1;
    // Without the dot; added to a name typed without extension.
    QString DefaultExt;
    QString InitialDir;
    // In: the name shown (a name alone lies in InitialDir); out: the full path chosen.
    QString FileName;
    bool OverwritePrompt = false;
    // Kept with the window designs; the places bar is always shown.
    bool ShowPlacesBar = false;
    // The user chose another type (FilterIndex is already the new one).
    std::function<void()> OnTypeChange;

    // True when the user confirmed a name.
    bool Execute();
    // The dialog while Execute runs (null otherwise).
    QFileDialog* Dialog() const { return dialog_; }

protected:
    explicit TFileDialogEx(bool save) : save_(save) {}
    virtual void DialogShow(QFileDialog&) {}
    virtual void DialogClose(QFileDialog&) {}

private:
    bool save_;
    QFileDialog* dialog_ = nullptr;
};

class TOpenDialogEx : public TFileDialogEx {
public:
    TOpenDialogEx() : TFileDialogEx(false) {}
};

class TSaveDialogEx : public TFileDialogEx {
public:
    TSaveDialogEx() : TFileDialogEx(true) {}
};
