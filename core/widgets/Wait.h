// The window of the wait for a file (core/FileWait.h). The user interface keeps running meanwhile (and the
// main window's commands are off: see platform/ui/WaitGuard.h).
#pragma once

#include "core/FileWait.h"
#include "platform/ui/Component.h"

class QLabel;
class QPushButton;
class QTimer;

// WaitForFile with its window.
int WaitForFileInWindow(const QString& file, int state, const QString& info, int options, int limit,
                        const QString& info2);

// Every program with a unit that includes this header waits for files in the window.
inline const bool kFileWaitWindowInstalled = (SetFileWaiter(&WaitForFileInWindow), true);

class TWaitFrm : public ui::Form {
    Q_OBJECT
public:
    TWaitFrm();

    QLabel* Info;
    QPushButton* BitBtn1;
    QTimer* Timer1;

    QString filetowait;
    int filestatetowait = 1;
    int flimit = 0;
    int ftime = 0;
    QString finfo2;
    int foptions = 0;
    int fleft = 0;
    int fresult = 0;

    static constexpr int kOffScreenLeft = -5000;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Timer1Timer();
};
