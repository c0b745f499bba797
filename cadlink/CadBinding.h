// Binding the link to a CAD registered with the shared server object: the switches of the program's
// command line ("/hpsvr:", "/cad:", "/RecentHpApp" and the three overrides), and taking one entry of
// the shared registry (also used by the detection's registration).
#pragma once

#include "cadlink/CadLinkState.h"

#include <QStringList>
#include <optional>

namespace hookplane {

// The shared server object of the running-object table, called by member name; empty when none runs.
CadObject SharedServer();
// CadAppCount of the shared server; nullopt when it cannot be read.
std::optional<int32_t> SharedCadAppCount();
// Takes the entry's type, version and object (out of the shared registry) into the link state and
// marks the application as handed over. Raises what the server raises.
void TakeServerEntry(const CadObject& server, int32_t index);

// The switches of `parameters` (the program's parameters, without the program itself).
void BindCadFromArguments(const QStringList& parameters);
// The parameters that BindCadFromCommandLine reads: the program's own, without the program itself,
// unless others were set (nullopt: the program's own again).
QStringList CommandLineParameters();
void SetCommandLineParameters(std::optional<QStringList> parameters);
// Binds the newest registered CAD; InitCad's answer, 0 when the binding failed.
int BindRecentServerCad();

} // namespace hookplane
