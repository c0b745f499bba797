// The scanner's own window as this system shows it: the choice of the device, or the scan's mode and
// resolution.
#pragma once

#include "platform/ui/Component.h"

class QComboBox;
class QListWidget;
class QPushButton;
class QSpinBox;

class TScanDlg : public ui::Form {
    Q_OBJECT
public:
    // With devices, the choice of one; else the settings, with the device's modes (empty: the usual three).
    TScanDlg(const QStringList& devices, int current, const QStringList& modes);

    QListWidget* ListDevices;
    QComboBox* CoBoMode;
    QSpinBox* SpinEditDpi;
    QPushButton* BitBtnOK;
    QPushButton* BitBtnCancel;
};

// The answers of the scanning classes through TScanDlg and the dialog service, and the scan on the
// worker thread behind its wait window, whose break button stops it.
void InstallScanDialogs();
