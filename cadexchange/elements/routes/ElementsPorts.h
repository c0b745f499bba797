// The elements port of each CAD family (`family::<family>::Elements`), which the backend picks by
// CadType. A family answers in its own class where its routes differ (kinds and deletion in
// ElementsPorts.cpp, the pick in cadlink/input, the points file export in PointsExport.cpp); the
// identities are the drawing routines', and the pick of an entity is the fetch's.
#pragma once

#include "cadlink/CadBackend.h"

namespace family {

// What the elements ports of the CAD families share.
class FamilyElements : public CadElementsPort {
public:
    QString ElementIdFromFilePos(int32_t filePos, int64_t model) override;
    CadObject ElementFromId(const QString& id) override;
    // FetchCadEntities in mode 3 (the element the user points at): its one entity, with the picked
    // point in X (northing), Y (easting) and Z; null, the point as the fetch left it, when the user
    // cancelled, the fetch failed or not exactly one entity was read.
    std::unique_ptr<elements::CmEntity> PickEntity(const QString& prompt, double& X, double& Y, double& Z) override;
};

// The members that each family's class answers.
#define FAMILY_ELEMENTS_OVERRIDES                                                                       \
    QString PickCadElement(const QString& prompt, double& X, double& Y) override;                       \
    int GetElementKind(const CadObject& element) override;                                              \
    CadAnswer DeleteElement(const CadObject& element) override;                                         \
    /* Kind 0 points, 1 lines (first two vertices), 2 texts, 3 cells and blocks, 4 vertices of linear */ \
    /* elements, 5 origins of elements without vertices, 6 all vertices; scope 0 all, 1 selected, 2 the */ \
    /* last layer. Done when the export ran (path set when a file was made). */                         \
    CadAnswer ExportCadPointsFile(QString& path, int kind, int scope) override;

namespace ustn {
// The elements port of MicroStation V7 and V8 (kinds and deletion on V8 only).
class Elements final : public FamilyElements {
public:
    FAMILY_ELEMENTS_OVERRIDES
};
} // namespace ustn

namespace acad {
// The elements port of the AutoCAD and IntelliCAD families (kinds and deletion, no kinds on R14).
class Elements final : public FamilyElements {
public:
    FAMILY_ELEMENTS_OVERRIDES
};
} // namespace acad

namespace other {
// The elements port of TurboCAD, CorelDRAW and DesignCAD (and of a platform without elements): no
// kinds, no deletion.
class Elements final : public FamilyElements {
public:
    FAMILY_ELEMENTS_OVERRIDES
};
} // namespace other

} // namespace family
