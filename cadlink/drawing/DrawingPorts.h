// The drawing port of each CAD family, which the backend picks by CadType; a family's ports are all in
// `family::<family>` (`family::acad::Drawing`, `family::acad::Input`, ...), whichever folder holds the
// concern. A family answers in its own class where its work differs (lines, rectangles and undo groups
// in Lines.cpp, texts in Texts.cpp, blocks and block names in Blocks.cpp, level, colour, weight and line
// style in Symbology.cpp, text size, justification and the active angle in Parameters.cpp).
#pragma once

#include "cadlink/CadBackend.h"

namespace family {

// What the drawing ports of the CAD families share: no undo group, no block names, no symbology, and
// the text parameters and the active angle recorded without reaching the CAD.
class FamilyDrawing : public CadDrawingPort {
public:
    CadAnswer CadUndoMark() override;
    CadAnswer CadUndoEnd() override;
    CadAnswer SetCadLevel(const QString& name) override;
    CadAnswer SetCadColor(int32_t color) override;
    CadAnswer SetCadWeight(int32_t weight) override;
    CadAnswer SetCadLineStyle(const QString& name) override;
    CadAnswer SetActiveAngle(double angle) override;
    CadAnswer SetTextJustification(int32_t code) override;
    CadAnswer SetTextSize(double height, double width, double slant) override;
    QString GetCadBlockNames() override;
};

// The members that each family's class answers.
#define FAMILY_DRAWING_OVERRIDES                                                                        \
    CadAnswer DrawCadLine(double x1, double y1, double z1, double x2, double y2, double z2) override;   \
    CadAnswer DrawCadRect(double x1, double y1, double x2, double y2) override;                         \
    CadAnswer DrawCadText(double x, double y, double z, const QString& text) override;                  \
    /* An insert counts as done only when it added a block reference: by the model space's count with */ \
    /* automation, else by the CAD's AutoLISP answer outside the drawing mode. */                       \
    CadAnswer InsertCadBlock(double x, double y, double z, double scale, const QString& name) override;

// What the families with symbology answer themselves: level, colour, weight and line style (a value
// that reached no CAD is forgotten by the cache), and the text size.
#define FAMILY_SYMBOLOGY_OVERRIDES                                                                      \
    CadAnswer SetCadLevel(const QString& name) override;                                                \
    CadAnswer SetCadColor(int32_t color) override;                                                      \
    CadAnswer SetCadWeight(int32_t weight) override;                                                    \
    CadAnswer SetCadLineStyle(const QString& name) override;                                            \
    CadAnswer SetTextSize(double height, double width, double slant) override;

namespace ustn {
// The drawing port of MicroStation V7 and V8 (a mark, no end of the undo group).
class Drawing final : public FamilyDrawing {
public:
    FAMILY_DRAWING_OVERRIDES
    FAMILY_SYMBOLOGY_OVERRIDES
    CadAnswer SetActiveAngle(double angle) override;
    CadAnswer SetTextJustification(int32_t code) override;
    CadAnswer CadUndoMark() override;
};
} // namespace ustn

namespace acad {
// The drawing port of the AutoCAD and IntelliCAD families.
class Drawing final : public FamilyDrawing {
public:
    FAMILY_DRAWING_OVERRIDES
    FAMILY_SYMBOLOGY_OVERRIDES
    CadAnswer CadUndoMark() override;
    CadAnswer CadUndoEnd() override;
    QString GetCadBlockNames() override;
};
} // namespace acad

namespace other {
// The drawing port of TurboCAD, CorelDRAW and DesignCAD (and of a platform without drawing).
class Drawing final : public FamilyDrawing {
public:
    FAMILY_DRAWING_OVERRIDES
};
} // namespace other

} // namespace family
