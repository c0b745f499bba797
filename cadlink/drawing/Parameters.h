// The drawing parameters pushed into the CAD: text size, justification and the active angle (each
// family's in its drawing port), the justification table of every family and the two weight tables; and
// the one writer of the drawing cache.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

class CadConnectionPort;

namespace hookplane {

// What each CAD receives for one alignment code (horizontal left 0, centre 6, right 2, plus vertical
// top 0, middle 24, bottom 8, baseline 25).
struct Justification {
    int code = 0;
    std::optional<int> ustnValue; // V8 object model; none: nothing is set
    const char* shortName;        // "active txj=" up to version 8.11
    const char* longName;         // "textstyleset singlelinejust=" above it ("": nothing after "=")
    std::optional<int> alignment; // AutoCAD text "Alignment"; none: the CAD's default
    int vertical = 0, horizontal = 0;
    std::optional<int> attachment; // AutoCAD multiline text "AttachmentPoint"
    const char* option;            // the text command's justification option
};
// The row of the code, or the row for codes outside the table.
const Justification& JustificationOf(int code);
// The stored code of a requested one: its low 8 bits, 255 meaning 25.
int JustificationCode(int requested);

int UstnWeightToLineweight(int weight);
int LineweightToUstnWeight(int lineweight);

// An angle in degrees, counter-clockwise, as the automation objects take a rotation: clockwise, in radians.
double AutomationAngle(double degrees);

// "th=2.5000000;tw=2.5000000;active txslant 0.0000000" of the parts that are 0 or more; empty when none.
QString TextSizeKeyin(double height, double width, double slant);
QString JustificationKeyin(int code, float versionNumber);
// The angle as the active angle keyin gives it under MicroStation's angle mode and format.
QString ActiveAngleKeyin(double angle, int mode, int format);
// Writes tcb->tentsubmode and tcb->anglefmt into the file.
QStringList AngleQueryMacro(const QString& answerFile);

// Drawing mode on: drawing parameters are cached and views are not updated after each element; on
// from off, the cached parameters are forgotten. Off: MicroStation V8 with automation first shows what
// it cached, through `connection` when there is one (an error the CAD raises there is logged). The
// services switch it over the backend's connection (SetDrawingMode), the routes over the core's.
void SwitchDrawingMode(bool on, CadConnectionPort* connection);

// What the other drawing routines record in the drawing cache (DrawingCacheWrite.h is this module's):
// a level, colour, weight or line style that reached no CAD is forgotten, so that it is sent again.
void ForgetCadLevel();
void ForgetCadColor();
void ForgetCadWeight();
void ForgetCadLineStyle();
// The current text height and width (0: the CAD's own).
void RecordTextSize(double height, double width);
// The current text style's fixed height as read or set (0: none; -1: to be read).
void RecordTextStyleHeight(double height);
// IntelliCAD's test of new entities: 1 they miss the current properties, 0 not (-1: not tested yet).
void RecordNewEntityPropsFix(int32_t fix);

} // namespace hookplane

// The drawing cache as the link's callers change it.
// The folder in which InsertCadBlock looks for block drawing files.
void SetBlockFolder(const QString& folder);
// The active angle taken as 0 without telling the CAD (a block inserted unrotated).
void ResetActiveAngle();
