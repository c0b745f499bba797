// "A wait is running": while the user interface waits (for a file, for a worker) every event of the
// application may run, and the caller still holds its pointers. The main window's commands are therefore
// disabled for the duration, and a command started through a guard is refused.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

namespace ui {

// Marks a running wait for its lifetime; scopes nest.
class WaitScope {
public:
    WaitScope();
    ~WaitScope();
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;
};

bool WaitRunning();

// Marks a modal box or window of the dialog service for its lifetime; scopes nest. Commands stay enabled
// (the box holds the input), but work that arrives from outside waits until it has closed.
class ModalScope {
public:
    ModalScope();
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
};

bool ModalRunning();
// Whether a wait or a modal box runs: the program is inside a nested event loop of some command.
bool NestedLoopRunning();

// Announces the start of the first and the end of the last wait scope.
class WaitState : public QObject {
    Q_OBJECT
public:
    static WaitState& Instance();

signals:
    void Changed(bool running);
    // The last wait or modal box has ended (neither runs any more).
    void Settled();
};

// A main window's commands: the guarded actions and widgets are disabled while a wait runs and get their
// own enabled state back afterwards (a change made meanwhile through the guard is kept).
class CommandGuard : public QObject {
    Q_OBJECT
public:
    explicit CommandGuard(QObject* parent = nullptr);
    void Guard(QObject* actionOrWidget);
    // Sets a guarded command's enabled state; while a wait runs it takes effect when the wait ends.
    void SetCommandEnabled(QObject* actionOrWidget, bool enabled);
    // Runs the command unless a wait is running; answers whether it ran.
    static bool Run(const std::function<void()>& command);

private:
    struct Entry {
        QPointer<QObject> target;
        bool enabled = true;
    };
    void Apply(bool running);
    QList<Entry> entries_;
};

} // namespace ui
