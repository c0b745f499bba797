// Where Qt keeps its own settings during a test run.
#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// For a whole test run: Qt's own settings (the file dialog's history, the colour dialog's custom
// colours) go to a temporary folder of the run, removed with the guard. Qt fixes that folder at its
// first use, so an XDG_CONFIG_HOME set by one test would hold them only while that test's tree exists,
// and without one they reach the user's ~/.config.
class QtSettingsFolder {
public:
    QtSettingsFolder();
    ~QtSettingsFolder();
    QtSettingsFolder(const QtSettingsFolder&) = delete;
    QtSettingsFolder& operator=(const QtSettingsFolder&) = delete;
    QString path() const { return dir_.path(); }
    // The folder of the guard that lives now; empty when there is none.
    static QString InUse();

private:
    QTemporaryDir dir_;
};

} // namespace testsupport
