// The application object of a program without windows that serves calls (the CAD stand-in).
#pragma once

#include <QCoreApplication>

namespace os {

// A QCoreApplication on Qt's own poll loop rather than glib's: a served call then waits in one plain
// poll, where glib's main-context iteration costs each call about a microsecond more. The choice is made
// for this process only; programs it starts inherit the environment it was started with.
class ConsoleApplication final : public QCoreApplication {
public:
    ConsoleApplication(int& argc, char** argv);
};

} // namespace os
