// The command breaker's window: the operation's message, one break button in the bottom right corner
// of the free screen area, the result file written when the user breaks, and closing once the busy
// file is gone or the result file exists.
#pragma once

#include "platform/ui/Component.h"

#include <QStringList>
#include <QTimer>

class QToolButton;

class THaltpaneFrm : public ui::Form {
    Q_OBJECT
public:
    // The arguments after the program name; the tick is 3000 ms unless the environment's
    // HALTPANE_TICK_MS gives another.
    explicit THaltpaneFrm(const QStringList& arguments);

    QToolButton* CancelBtn;
    QTimer* Timer1;

    // Started without its four arguments: the message was shown and the window closes at once.
    bool NoHost() const { return noHost_; }
    bool HookMode() const { return arguments_.size() > 4; }
    QString BusyFile() const;
    QString ResultFile() const;

    void CancelBtnClick();
    void Timer1Timer();

signals:
    // The window has closed (a tool window does not end the program by itself).
    void Closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Only the button, the signal files and the close box end the window: Escape does nothing.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormShow();
    void FormClose();
    void WriteResultFile(const QByteArray& line);

    QStringList arguments_;
    bool noHost_ = false;
    bool shown_ = false;
    bool closed_ = false;
    int32_t resultValue_ = -1;
    bool overButton_ = false;
};
