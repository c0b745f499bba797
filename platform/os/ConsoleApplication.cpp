#include "platform/os/ConsoleApplication.h"

#include <QByteArray>
#include <optional>

namespace os {
namespace {

constexpr char kNoGlib[] = "QT_NO_GLIB";

// The variable as the process was started with it, while the application is being made.
std::optional<QByteArray> startedWith;

// Qt picks the main thread's event loop while QCoreApplication is constructed.
int& WithoutGlib(int& argc)
{
    startedWith = qEnvironmentVariableIsSet(kNoGlib) ? std::optional(qgetenv(kNoGlib)) : std::nullopt;
    qputenv(kNoGlib, "1");
    return argc;
}

void RestoreGlibChoice()
{
    if (startedWith)
        qputenv(kNoGlib, *startedWith);
    else
        qunsetenv(kNoGlib);
    startedWith.reset();
}

} // namespace

ConsoleApplication::ConsoleApplication(int& argc, char** argv) : QCoreApplication(WithoutGlib(argc), argv)
{
    RestoreGlibChoice();
}

} // namespace os
