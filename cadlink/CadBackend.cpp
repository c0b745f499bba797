#include "cadlink/CadBackend.h"

#include "cadlink/CadConnect.h"
#include "cadlink/CadLinkState.h"
#include "core/vtDebug.h"
#include "platform/os/LogCaught.h"

#include <exception>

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
    if (s.platform.BatchMode || s.platform.CadType == cadNone)
        return nullptr;
    return ActiveCadBackend();
}

CadRastersPort* ConnectedCadRasters()
{
    CadBackend* backend = ConnectedCadBackend();
    return backend ? &backend->Rasters() : nullptr;
}

void CadOperationFailed(const char* operation, bool linkWasOpen) noexcept
{
    try {
        DebugLog(QStringLiteral("CAD operation %1 failed: %2").arg(QLatin1String(operation), CaughtErrorText()));
        if (linkWasOpen || !CadLink().connection.LinkOpen)
            return;
        hookplane::MarkLinkClosed();
        if (CadBackend* backend = ActiveCadBackend())
            backend->Connection().CloseLink();
    } catch (...) {
        DebugLog(QStringLiteral("CAD operation %1: closing the link failed as well").arg(QLatin1String(operation)));
    }
}
