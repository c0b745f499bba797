// The link core's connection contract, over the connection port of the backend set at start (the core's
// own connection, CoreCadConnection(), in the program; a fake in tests): the first initialisation, the
// opening and closing of the link, and a person's command. The services and the core's own modules call
// these alike; nothing here calls a service.
#pragma once

#include "cadlink/CadLinkScope.h"
#include "cadlink/CadLinkState.h"

class CadConnectionPort;

// With CadType 0, or once while InitPending, runs InitCad, and closes the link again when InitCad left
// it open.
void EnsureCadInit();
// Detection or choice of the platform and the first connection; never in batch mode (answers 0).
// Answers 1 when it left the link open for its caller to close.
int InitCad();
// Opens the link: 1 when this call found it closed (the caller then calls DisconnectCad), 0 when it
// was already open; with CadType 0 what InitCad answers; while InitPending, InitCad runs first.
// CadConnected tells whether the CAD was reached.
int ConnectCad();
void DisconnectCad();
int ReconnectCad();

// One command of the person (a button, a menu item): while the outermost of these scopes lives, the
// window telling that no CAD runs shows at most once, however often the command tries to connect.
class CadCommandScope {
public:
    CadCommandScope();
    ~CadCommandScope();
    CadCommandScope(const CadCommandScope&) = delete;
    CadCommandScope& operator=(const CadCommandScope&) = delete;
};

// The connection port of the real link: the core's connection, commands and macros.
CadConnectionPort& CoreCadConnection();
