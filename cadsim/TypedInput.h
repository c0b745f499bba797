// Keys and copied text that reach the AutoCAD family's main window: a WM_CHAR types its character into
// the command line (CR executes, ESC cancels), WM_COPYDATA types its UTF-16 text up to the zero. Key
// down and key up only show in the journal. Published, the typing runs from the event loop after the
// message that brought it.
#pragma once

#include "cadsim/SimWindows.h"
#include "cadsim/objects/SimState.h"

#include <memory>

namespace cadsim {

class CommandLine;

class TypedInput final : public SimWindows::Keyboard {
public:
    TypedInput(SimState& sim, std::weak_ptr<CommandLine> line) : sim_(sim), line_(std::move(line)) {}
    void Message(uint32_t message, quintptr wParam) override;
    bool CopyData(quintptr id, const QByteArray& data) override;

private:
    void Type(const QString& text);
    SimState& sim_;
    std::weak_ptr<CommandLine> line_;
};

} // namespace cadsim
