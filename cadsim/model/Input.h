// The scripted user: what the person at the CAD does next. Each member that waits for the user takes
// the next event; pauses on the way advance the clock; an empty queue answers Escape, so nothing blocks.
#pragma once

#include "cadsim/model/Drawing.h"

#include <QString>
#include <deque>
#include <functional>

namespace cadsim {

struct InputEvent {
    enum class Kind { Point, Motion, Pick, Miss, Corner, Enter, Reset, Escape, Typed, Pause, Hold };
    Kind kind = Kind::Escape;
    Point3 point;  // Point, Motion, Corner
    int view = 1;  // Point
    QString text;  // Pick: the element's handle or id; Typed: the text; Hold: the file told
    int64_t ms = 0; // Pause

    // "point 1 2 0 view=1", "pick 1F", "escape", ...: the script line that makes the event.
    QString Describe() const;
};

class Input {
public:
    void Push(InputEvent event) { queue_.push_back(std::move(event)); }
    // The next event other than a pause; each pause passed sleeps on the current clock. A hold writes
    // "waiting" and a line end into its file (a FIFO blocks until its reader opens it) and never returns:
    // the user walked away and only the end of the program ends the wait.
    InputEvent Take();
    size_t Pending() const { return queue_.size(); }
    // The next event other than a pause, without taking it; nullptr when there is none.
    const InputEvent* Peek();
    void Clear() { queue_.clear(); }
    // Asked when a member waits for the user and nothing is queued: true once it queued more input
    // (a person typing the next click), false for the empty queue's Escape.
    void SetWaitForUser(std::function<bool()> wait) { waitForUser_ = std::move(wait); }

private:
    bool WaitForUser() { return waitForUser_ && waitForUser_(); }

    std::deque<InputEvent> queue_;
    std::function<bool()> waitForUser_;
};

} // namespace cadsim
