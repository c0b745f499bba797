#include "cadlink/CadBackend.h"

#include "cadlink/CadLinkState.h"

namespace {

std::unique_ptr<CadBackend>& Slot()
{
    static std::unique_ptr<CadBackend> backend;
    return backend;
}

} // namespace

void SetCadBackend(std::unique_ptr<CadBackend> backend)
{
    Slot() = std::move(backend);
}

CadBackend* ActiveCadBackend()
{
    return Slot().get();
}

CadBackend* ConnectedCadBackend()
{
    const CadLinkState& s = CadLink();
    if (s.BatchMode || s.CadType == cadNone)
        return nullptr;
    return ActiveCadBackend();
}
