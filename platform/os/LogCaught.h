// The debug log's line for a failure caught where it ends: the place and the error's text.
#pragma once

#include <QString>

// Inside a catch handler only: logs "<where> failed: <the error's text>"; never raises, so that a
// destructor or a noexcept cleanup may use it too.
void LogCaught(const char* where) noexcept;
void LogCaught(const QString& where) noexcept;
// The text of the exception being handled ("unknown error" for one that is no std::exception); inside a
// catch handler only.
QString CaughtErrorText();

// Runs a step whose failure the caller goes on without: an error it raises is logged through
// LogCaught(step), never raised.
template <typename F>
void IgnoringFailure(const char* step, F&& f) noexcept
{
    try {
        f();
    } catch (...) {
        LogCaught(step);
    }
}
