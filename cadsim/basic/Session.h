// What MicroStation keeps between keyins and macros: the message fields, the message display, the
// graphic group lock, the application variables, and the keyin stream behind the Mbe members.
#pragma once

#include "cadsim/model/Drawing.h"

#include <QString>
#include <functional>
#include <map>

namespace cadsim::basic {

struct UstnSession {
    QString prompt, status, command; // the message fields
    int messages = 1;
    int graphGroupLock = 1;
    std::map<QString, QString> appVariables;

    // The keyin stream; unset members do nothing.
    std::function<void(const QString& keyin)> keyin;
    std::function<void(const Point3& point, int view)> dataPoint;
    std::function<void()> reset;
    std::function<void()> startDefault;
};

} // namespace cadsim::basic
