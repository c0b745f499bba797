// Single elements of the connected CAD: points passed to and from the AutoCAD-like CADs, identity
// texts and the elements they name, the element added last, kinds, bounds, colour, the
// explosion of the last entity, the model-space counting base and the CAD's configuration variables.
// Except for GetLastElement, LastElementId and GetCadConfigVar, the routines expect an open link.
#pragma once

#include "cadlink/CadLinkState.h"

#include <optional>

namespace hookplane {

// --- Points of the AutoCAD and IntelliCAD families, in the CAD's own axes ---

// The IntelliCAD point object when the CAD uses them, else an array of three doubles 0..2.
CadObject MakeCadPoint(double x, double y, double z);
// A point object's x, y, z, or an array's elements 0, 1 and 2 (z 0 when missing); all 0 on failure.
void ReadCadPoint(const Variant& point, double& x, double& y, double& z);

// --- Identities ---

// The V8 element id as the application writes it, or the entity handle; empty on failure.
QString ElementId(const CadObject& element);
// The element of an identity in the model (empty or "0": the active one); empty when none.
CadObject ElementFromIdInModel(const QString& id, const QString& modelRef);
CadObject ElementFromId(const QString& id);
// The element added last; empty when there is none.
CadObject GetLastElement();
QString LastElementId();
// MicroStation's model of an MDL model reference number (0: the active model).
Variant UstnModel(int64_t modelRef);
// MicroStation: the identity of a file position in the model (0: the active one).
QString ElementIdFromFilePos(int32_t filePos, int64_t modelRef);
// The file position of an identity, 0 on failure.
int32_t FilePosFromElementId(const QString& id);

// --- Kinds, bounds, colour ---

// The kind code of an AutoCAD-family entity from its class name and its EntityType (`type`, -1 unknown).
int ElementKindOfName(const QString& name, int type, int32_t cadType, int32_t cadVersion);
// The element's range in the CAD's axes: 1 done, 0 failed, -100 no such operation.
int GetElementBounds(const CadObject& element, double& minX, double& minY, double& minZ, double& maxX, double& maxY,
                     double& maxZ);
// -1 (by layer) is given as 256, -2 (by block) as 0.
void SetElementColor(const CadObject& element, int32_t color);
// Explodes the entity inserted last (a raster block) and removes the block reference.
void ExplodeLastEntity();

// --- Configuration ---

// A system or configuration variable of the CAD; nullopt when the CAD gave no value (which a value
// of 1 cannot be mistaken for). Opens the link itself.
std::optional<Variant> GetCadConfigVar(const QString& name);

// The texts GetCadConfigVar has the CAD run: AutoLISP lines (each ended by CR) and a BASIC macro.
QString ConfigVarLisp(const QString& lispPath, const QString& name);
QStringList ConfigVarMacro(const QString& answerFile, const QString& name);

} // namespace hookplane
