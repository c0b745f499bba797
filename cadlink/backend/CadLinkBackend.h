// The real CAD link: the backend that reaches a running CAD of one of the seven families over
// automation or DDE. It hands out the link core's connection as its connection port, and picks the
// connected family's drawing, input, elements and rasters ports.
#pragma once

#include "cadlink/CadBackend.h"
#include "platform/automation/MessageFilter.h"

#include <memory>

class CadLinkBackend final : public CadBackend {
public:
    // Registers the link's message filter for the thread; the destructor revokes it.
    CadLinkBackend();
    ~CadLinkBackend() override;

    // The link core's connection (CoreCadConnection).
    CadConnectionPort& Connection() override;
    // The ports of the connected CAD's family, picked by CadType.
    CadDrawingPort& Drawing() override;
    CadInputPort& Input() override;
    CadElementsPort& Elements() override;
    CadRastersPort& Rasters() override;
    CadRastersPort& RastersOf(CadFamily family) override;

private:
    std::shared_ptr<automation::MessageFilter> filter_; // the one this backend registered
};
