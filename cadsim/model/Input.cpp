#include "cadsim/model/Input.h"

#include "cadsim/model/Journal.h"
#include "platform/os/Clock.h"

namespace cadsim {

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
    }
    return {};
}

const InputEvent* Input::Peek() const
{
    for (const InputEvent& e : queue_)
        if (e.kind != InputEvent::Kind::Pause)
            return &e;
    return nullptr;
}

InputEvent Input::Take()
{
    while (!queue_.empty()) {
        InputEvent next = std::move(queue_.front());
        queue_.pop_front();
        if (next.kind != InputEvent::Kind::Pause)
            return next;
        os::CurrentClock().SleepMs(next.ms);
    }
    return InputEvent{};
}

} // namespace cadsim
