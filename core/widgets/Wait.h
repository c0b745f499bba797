// Waiting for a file that a macro in the CAD writes, with a time limit after which a small window lets the
// user abort while the wait goes on. The user interface keeps running meanwhile (and the main window's
// commands are off: see platform/ui/WaitGuard.h).
#pragma once

#include "platform/ui/Component.h"

class QLabel;
class QPushButton;
class QTimer;

// The awaited state: 1 the file exists, 2 it has content. Options: 0 the window at once; 1 silently until
// the limit, then the window; 2 silently until the limit, then give up. Answers 0 (aborted or given up),
// 1 (exists) or 2 (has content).
int WaitForFile(const QString& file, int state, const QString& info, int options, int limit, const QString& info2);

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
