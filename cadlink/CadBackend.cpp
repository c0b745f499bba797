/*
 * Holds the program's one CAD backend and decides whether callers may use it now. SetCadBackend
 * fills the slot and caches one rasters port per family; the Connected functions answer null in
 * batch mode or without a CAD. CadOperationFailed logs the caught error and closes a link that was
 * not open before the operation.
 */
#include "cadlink/CadBackend.h"

#include "cadlink/CadConnect.h"
#include "cadlink/CadLinkState.h"
#include "core/vtDebug.h"
#include "platform/os/LogCaught.h"

#include <array>
#include <exception>
#include <iterator>

namespace {

std::unique_ptr<CadBackend>& Slot()
{
    static std::unique_ptr<CadBackend> backend;
    return backend;
}

constexpr CadFamily kFamilies[] = {CadFamily::Ustn, CadFamily::Acad, CadFamily::Other, CadFamily::None};

// The rasters port of each family of the backend set, in the order of kFamilies.
std::array<CadRastersPort*, std::size(kFamilies)>& FamilyRastersPorts()
{
    static std::array<CadRastersPort*, std::size(kFamilies)> ports{};
    return ports;
}

size_t IndexOf(CadFamily family)
{
    for (size_t i = 0; i < std::size(kFamilies); ++i)
        if (kFamilies[i] == family)
            return i;
    // A family missing from the table gets the last index, that of None.
    return std::size(kFamilies) - 1;
}

} // namespace

void SetCadBackend(std::unique_ptr<CadBackend> backend)
{
    Slot() = std::move(backend);
    // The cached pointers came from the previous backend, so they are replaced together with it.
    for (size_t i = 0; i < std::size(kFamilies); ++i)
        FamilyRastersPorts()[i] = Slot() ? &Slot()->RastersOf(kFamilies[i]) : nullptr;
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
    if (!ConnectedCadBackend())
        return nullptr;
    return FamilyRastersPorts()[IndexOf(FamilyOf(CadLink().platform.CadType))];
}

void CadOperationFailed(const char* operation, bool linkWasOpen) noexcept
{
    try {
        DebugLog(QStringLiteral("CAD operation %1 failed: %2").arg(QLatin1String(operation), CaughtErrorText()));
        if (linkWasOpen || !CadLink().connection.LinkOpen)
            return;
        // Marked before CloseLink, so that an exception there cannot skip it.
        hookplane::MarkLinkClosed();
        if (CadBackend* backend = ActiveCadBackend())
            backend->Connection().CloseLink();
    } catch (...) {
        DebugLog(QStringLiteral("CAD operation %1: closing the link failed as well").arg(QLatin1String(operation)));
    }
}
