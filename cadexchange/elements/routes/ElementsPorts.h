// The elements port of each CAD family, which the backend picks by CadType. A family answers in its own
// class where its routes differ (the pick in cadlink/input, the points file export in PointsExport.cpp);
// the identities, kinds and deletion are the drawing routines', and the pick of an entity is the fetch's.
#pragma once

#include "cadlink/CadBackend.h"

namespace elements::routes {

// What the elements ports of the CAD families share.
class FamilyElements : public CadElementsPort {
public:
    int GetElementKind(const CadObject& element) override;
    QString ElementIdFromFilePos(int32_t filePos, int64_t model) override;
    CadObject ElementFromId(const QString& id) override;
    int DeleteElement(const CadObject& element) override;
    // FetchCadEntities in mode 3 (the element the user points at): its one entity, with the picked
    // point in X (northing), Y (easting) and Z; null, the point as the fetch left it, when the user
    // cancelled or not exactly one entity was read. A reading error reaches the caller.
    std::unique_ptr<elements::CmEntity> PickEntity(const QString& prompt, double& X, double& Y, double& Z) override;
};

// The members that each family's class answers.
#define FAMILY_ELEMENTS_OVERRIDES                                                                       \
    QString PickCadElement(const QString& prompt, double& X, double& Y) override;                       \
    /* Kind 0 points, 1 lines (first two vertices), 2 texts, 3 cells and blocks, 4 vertices of linear */ \
    /* elements, 5 origins of elements without vertices, 6 all vertices; scope 0 all, 1 selected, 2 the */ \
    /* last layer. 1 when the export ran (path set when a file was made). */                            \
    int ExportCadPointsFile(QString& path, int kind, int scope) override;

namespace ustn {
// The elements port of MicroStation V7 and V8.
class Elements final : public FamilyElements {
public:
    FAMILY_ELEMENTS_OVERRIDES
};
} // namespace ustn

namespace acad {
// The elements port of the AutoCAD and IntelliCAD families.
class Elements final : public FamilyElements {
public:
    FAMILY_ELEMENTS_OVERRIDES
};
} // namespace acad

namespace other {
// The elements port of TurboCAD, CorelDRAW and DesignCAD (and of a platform without elements).
class Elements final : public FamilyElements {
public:
    FAMILY_ELEMENTS_OVERRIDES
};
} // namespace other

} // namespace elements::routes
