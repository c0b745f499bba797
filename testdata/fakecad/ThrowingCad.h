// A backend whose every member raises an automation error, as a CAD that dies or refuses every call
// would. The operation members open the link first (as real members do), so tests see whether the
// services close what the failed call opened; with ConnectionThrows the connection members raise too.
#pragma once

#include "cadlink/CadBackend.h"

#include <QStringList>

class ThrowingCad : public CadBackendWithOwnPorts {
public:
    // Resets the link state and makes a new one the backend of the run, with CadType already known
    // (the first initialisation done), the link closed.
    static ThrowingCad& Install(int32_t cadType = cadAcad);

    bool ConnectionThrows = false; // InitCad, OpenLink, CloseLink and the other connection members raise
    QStringList Calls;             // every member reached, in order
    int Opens = 0;
    int Closes = 0;

    CAD_CONNECTION_PORT_OVERRIDES
    CAD_DRAWING_PORT_OVERRIDES
    CAD_INPUT_PORT_OVERRIDES
    CAD_ELEMENTS_PORT_OVERRIDES
    CAD_RASTERS_PORT_OVERRIDES

private:
    // Records the call, opens the link as an operation does, and raises.
    [[noreturn]] void Fail(const char* member);
    // Records the call and raises when the connection members do.
    void Connection(const char* member);
};
