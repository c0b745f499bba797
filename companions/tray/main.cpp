// HookplaneSvrTray: the keeper of the one shared HpApplication of the user's session. A second keeper
// ends at once, silently; SIGTERM, SIGHUP or SIGINT revoke the publication and end the program.
#include "companions/tray/HookplaneSvrWindow.h"
#include "platform/os/FileLock.h"
#include "platform/os/UserRuntimeFolder.h"

#include <QApplication>
#include <QFile>
#include <QSocketNotifier>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

// The single-instance lock, held until the process ends; false when another keeper holds it or
// anything fails.
bool TakeInstanceLock(os::FileLock& lock)
{
    try {
        const QByteArray path = QFile::encodeName(os::UserRuntimeDir() + QStringLiteral("HookplaneServer.lock"));
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        ::close(fd);
        return lock.Lock(QFile::decodeName(path));
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

int main(int argc, char** argv)
{
    os::FileLock instance;
    if (!TakeInstanceLock(instance))
        return 0;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Tarnwell Hookplane Server"));
    QApplication::setQuitOnLastWindowClosed(false); // the start window hides; the keeper stays

    TTrayForm1 form(QCoreApplication::applicationDirPath());
    if (!form.Published())
        return 1;

    if (::pipe(signalPipe) != 0)
        return 1;
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    for (int s : {SIGTERM, SIGHUP, SIGINT})
        ::signal(s, OnSignal);

    form.show();
    const int code = app.exec();
    form.Unpublish();
    hookplane::SharedHpApplication().reset();
    return code;
}
