// The input port of each CAD family (`family::<family>::Input`), which the backend picks by CadType. A
// family answers in its own class where its routes differ (points in PointInput.cpp, rectangles in
// RectInput.cpp, polygons in ShapeInput.cpp, extents in Extents.cpp, zoom in ViewZoom.cpp); the prompt
// and the default command are the link's shared routines. Coordinates are the system's: X the northing
// (the CAD's y), Y the easting.
#pragma once

#include "cadlink/CadBackend.h"

namespace family {

// What the input ports of the CAD families share: the prompt and the default command, and no selection
// extent and no zoom to a window.
class FamilyInput : public CadInputPort {
public:
    CadAnswer ShowCadPrompt(const QString& title, const QString& prompt) override;
    CadAnswer StartDefaultCommand(bool cancel) override;
    CadAnswer GetSelectionExtent(double& minX, double& minY, double& maxX, double& maxY) override;
    CadAnswer ZoomCadWindow(double x1, double y1, double x2, double y2) override;
};

// The members that each family's class answers.
#define FAMILY_INPUT_OVERRIDES                                                                          \
    CadAnswer GetCadPoint(const QString& prompt, double& X, double& Y, double& Z) override;             \
    CadAnswer GetCadRect(const QString& prompt, double& X1, double& Y1, double& X2, double& Y2) override; \
    /* The vertices as the CAD gave them (the caller keeps those that fit its arrays). */               \
    CadAnswer GetCadShape(const QString& prompt, std::vector<CadShapePoint>& points) override;          \
    CadAnswer GetDrawingExtents(double& minX, double& minY, double& maxX, double& maxY) override;       \
    CadAnswer ZoomCadCenter(double X, double Y, double Z, const QString& prompt) override;

namespace ustn {
// The input port of MicroStation V7 and V8.
class Input final : public FamilyInput {
public:
    FAMILY_INPUT_OVERRIDES
    CadAnswer GetSelectionExtent(double& minX, double& minY, double& maxX, double& maxY) override;
    CadAnswer ZoomCadWindow(double x1, double y1, double x2, double y2) override;
};
} // namespace ustn

namespace acad {
// The input port of the AutoCAD and IntelliCAD families.
class Input final : public FamilyInput {
public:
    FAMILY_INPUT_OVERRIDES
    CadAnswer ZoomCadWindow(double x1, double y1, double x2, double y2) override;
};
} // namespace acad

namespace other {
// The input port of TurboCAD, CorelDRAW and DesignCAD (and of a platform without input).
class Input final : public FamilyInput {
public:
    FAMILY_INPUT_OVERRIDES
    CadAnswer GetSelectionExtent(double& minX, double& minY, double& maxX, double& maxY) override;
};
} // namespace other

} // namespace family
