#include "cadsim/model/Input.h"

#include "cadsim/model/Journal.h"
#include "platform/os/Clock.h"

#include <QFile>
#include <fcntl.h>
#include <unistd.h>

namespace cadsim {

namespace {

[[noreturn]] void Hold(const QString& file)
{
    const QByteArray path = QFile::encodeName(file);
    const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        const char line[] = "waiting\n";
        [[maybe_unused]] const ssize_t written = ::write(fd, line, sizeof line - 1);
        ::close(fd);
    }
    for (;;)
        ::pause();
}

} // namespace

QString InputEvent::Describe() const
{
    auto xyz = [&] { return FormatNumber(point.x) + QLatin1Char(' ') + FormatNumber(point.y) + QLatin1Char(' ') + FormatNumber(point.z); };
    switch (kind) {
    case Kind::Point: return QStringLiteral("point ") + xyz() + QStringLiteral(" view=") + QString::number(view);
    case Kind::Motion: return QStringLiteral("motion ") + xyz();
    case Kind::Pick: return QStringLiteral("pick ") + text;
    case Kind::Miss: return QStringLiteral("miss");
    case Kind::Corner: return QStringLiteral("corner ") + xyz();
    case Kind::Enter: return QStringLiteral("enter");
    case Kind::Reset: return QStringLiteral("reset");
    case Kind::Escape: return QStringLiteral("escape");
    case Kind::Typed: return QStringLiteral("type ") + text;
    case Kind::Pause: return QStringLiteral("pause ") + QString::number(ms);
    case Kind::Hold: return QStringLiteral("hold ") + text;
    }
    return {};
}

const InputEvent* Input::Peek()
{
    do {
        for (const InputEvent& e : queue_)
            if (e.kind != InputEvent::Kind::Pause)
                return &e;
    } while (WaitForUser());
    return nullptr;
}

InputEvent Input::Take()
{
    do {
        while (!queue_.empty()) {
            InputEvent next = std::move(queue_.front());
            queue_.pop_front();
            if (next.kind == InputEvent::Kind::Hold)
                Hold(next.text);
            if (next.kind != InputEvent::Kind::Pause)
                return next;
            os::CurrentClock().SleepMs(next.ms);
        }
    } while (WaitForUser());
    return InputEvent{};
}

} // namespace cadsim
