// The drawing parameters pushed into the CAD: text size, justification and the active angle, the
// justification table of every family and the two weight tables.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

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

// "th=2.5000000;tw=2.5000000;active txslant 0.0000000" of the parts that are 0 or more; empty when none.
QString TextSizeKeyin(double height, double width, double slant);
QString JustificationKeyin(int code, float versionNumber);
// The angle as the active angle keyin gives it under MicroStation's angle mode and format.
QString ActiveAngleKeyin(double angle, int mode, int format);
// Writes tcb->tentsubmode and tcb->anglefmt into the file.
QStringList AngleQueryMacro(const QString& answerFile);

int SetTextSize(double height, double width, double slant);
int SetTextJustification(int code);
int SetActiveAngle(double angle);

} // namespace hookplane
