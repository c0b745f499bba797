// Fetching the open drawing's elements into the element model: the CAD writes a dump (the generated
// AutoLISP program in the AutoCAD and IntelliCAD families) and its reader turns it into entities.
#pragma once

#include "cadexchange/elements/CadModel.h"

#include <QString>
#include <memory>

namespace elements::routes {

// Mode: 0 all, 1 the selection, 2 the run drawn last on the last entity's layer, 3 one element the
// user points at (prompt P), 4 the element whose identity P gives; plus 10 without extended data.
// X, Y, Z receive the picked point in mode 3 (X northing, Y easting). A names a reference attachment
// on MicroStation. None when the route gave nothing or failed: an error of the CAD, the automation
// layer or the dump's reader is logged and ends the fetch. The dump file is removed on every path, and
// the link closed when this call opened it.
std::unique_ptr<CmEntities> FetchCadEntities(int mode, const QString& P, double& X, double& Y, double& Z, const QString& A);

// The program that writes the entities of the selection into the dump: base mode 1 the pending
// selection, 3 and 4 the entity of handle H, otherwise the whole drawing.
QString EntityDumpLisp(int baseMode, bool withXData, const QString& handle, const QString& dumpPath);

// MicroStation file positions as member handles become element ids; with withXData each member's
// extended data is read too. A member that fails is passed over.
void ResolveEntityHandles(CmEntities& entities, bool withXData);

// Keeps the trailing run of entities on the last entity's layer.
void KeepLastLayerRun(CmEntities& entities);

} // namespace elements::routes
