/*
 * Connects the grid walk to the CADs in two ways. For CADs driven from here, a port answers the
 * engine's calls, either through the general CAD services or through point objects made by
 * automation; its break signal is a file that is looked for between the prompts. For MicroStation
 * the whole walk is written out as a BASIC macro that runs inside the CAD and repeats the engine's
 * steps with the same start values and bound. A change to the walk's rules in the engine therefore
 * has to be made in the macro text as well.
 */
#include "cadexchange/GridWalkPorts.h"

#include "cadlink/texts/CadTexts.h"
#include "cadlink/CadLink.h"
#include "calibration/RasterRecord.h"
#include "core/VtWindowsTools.h"
#include "core/_Funkcje.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/HResult.h"
#include "platform/os/Clock.h"
#include "platform/os/TempFolder.h"

#include <QFileInfo>
#include <cmath>

QString GridBusyFile()
{
    // The name is appended without a separator, so the folder text has to end with one.
    return os::PrivateTempDir() + QStringLiteral("Hookplane_op.tmp");
}

QString GridBreakFile()
{
    // Its mere existence is the signal; the content is not read.
    return os::PrivateTempDir() + QStringLiteral("Hookplane_brk.tmp");
}

// --- General CAD services ---

TGridWalkCadPort::TGridWalkCadPort(TGridWalkTexts texts, const TRas* source) : texts_(std::move(texts)), source_(source) {}

QString TGridWalkCadPort::Prompt(int col, int row) const
{
    return GridCrossPrompt(texts_.click, texts_.column, texts_.row, col, row);
}

// The engine calls this before each row and each cross, so a break takes effect at the next cross;
// a prompt that is already open is not cut short by the file.
bool TGridWalkCadPort::Broken()
{
    return QFileInfo::exists(GridBreakFile());
}

void TGridWalkCadPort::Centre(double east, double north)
{
    // The engine speaks of (east, north), the CAD services take the northing first; the swap is
    // made here and in the other calls of this port.
    ZoomCadCenter(north, east, 0, {});
}

bool TGridWalkCadPort::Ask(int col, int row, double, double, double& east, double& north)
{
    double X = 0, Y = 0, Z = 0;
    // An answer below 1 means no point: the outputs stay untouched and the engine goes on to the
    // next cross without a line.
    if (GetCadPoint(Prompt(col, row) + u':', X, Y, Z) < 1)
        return false;
    // The CAD's X is the northing and its Y the easting.
    east = Y;
    north = X;
    return true;
}

void TGridWalkCadPort::Draw(double east1, double north1, double east2, double north2)
{
    DrawCadLine(north1, east1, 0, north2, east2, 0);
}

bool TGridWalkCadPort::ToPixels(double east, double north, int& column, int& row)
{
    // Without a source raster the answer is false, which makes the engine give up detection for
    // the rest of the run.
    return source_ && WorldToPixel(*source_, north, east, column, row);
}

// --- IntelliCAD point objects ---

struct TGridWalkIcadPort::Objects {
    // Automation points kept for the whole run and filled anew before each use. PntD serves both
    // as the base point of a prompt and as the end of a line, so no method may count on a value
    // left by another.
    Variant click, PntZ, PntD, LastPnt;
};

namespace {

// Here x is the easting and y the northing, with no swap, unlike the general services.
void SetPoint(const Variant& point, double east, double north)
{
    automation::Put(point, QStringLiteral("x"), Variant(east));
    automation::Put(point, QStringLiteral("y"), Variant(north));
    automation::Put(point, QStringLiteral("z"), Variant(0.0));
}

} // namespace

// Has to succeed before Centre, Ask or Draw is called, since they go through the objects made
// here. When the CAD objects cannot be had it answers false and creates nothing.
bool TGridWalkIcadPort::Open()
{
    if (AcquireCadObjects() <= 0)
        return false;
    const Variant library = automation::Get(CadLink().connection.CadApplication, QStringLiteral("Library"));
    const auto create = [&] {
        return automation::Call(library, QStringLiteral("CreatePoint"), {Variant(0.0), Variant(0.0), Variant(0.0)});
    };
    // Four separate calls for four separate objects: Draw hands over two of them at once, and a
    // shared one would give a line from a point to itself.
    objects_ = std::make_shared<Objects>(Objects{create(), create(), create(), create()});
    return true;
}

void TGridWalkIcadPort::Centre(double east, double north)
{
    SetPoint(objects_->PntZ, east, north);
    const double x = automation::Get(objects_->PntZ, QStringLiteral("x")).toDouble();
    const double y = automation::Get(objects_->PntZ, QStringLiteral("y")).toDouble();
    // The service takes the northing first, so y goes before x.
    ZoomCadCenter(y, x, 0, {});
}

// Shows the prompt with the design position as its base point and gives back the clicked point.
// False, for a failed reconnection or a cancelled prompt, leaves the outputs as they were, and the
// engine skips the cross.
bool TGridWalkIcadPort::Ask(int col, int row, double designEast, double designNorth, double& east, double& north)
{
    SetPoint(objects_->PntD, designEast, designNorth);
    // The CAD takes the point input only once the link was given up for a moment.
    DisconnectCad();
    os::CurrentClock().SleepMs(700);
    ConnectCad();
    // The objects are fetched again after the reconnection, and the document is read only after
    // that, so that the prompt does not go through a reference from before the break.
    if (AcquireCadObjects() <= 0)
        return false;
    const Variant utility = automation::Get(CadLink().connection.CadDocument, QStringLiteral("Utility"));
    Variant point;
    // The try covers the prompt alone; an error raised by the calls around it is not taken for a
    // cancelled click.
    try {
        point = automation::Call(utility, QStringLiteral("GetPoint"), {objects_->PntD, Variant(Prompt(col, row) + u'\r')});
    } catch (const automation::Error&) {
        // The user cancelled: the cross is skipped.
        return false;
    }
    if (FindWindowByTitle(QStringLiteral("GStarICAD 2008"), 0) != 0)
        SendCadCommand(QStringLiteral("0,0\r0,0\r"));
    east = automation::Get(point, QStringLiteral("x")).toDouble();
    north = automation::Get(point, QStringLiteral("y")).toDouble();
    objects_->click = point;
    return true;
}

void TGridWalkIcadPort::Draw(double east1, double north1, double east2, double north2)
{
    // The points are overwritten in place, which is harmless to the next prompt because Ask sets
    // PntD again first.
    SetPoint(objects_->LastPnt, east1, north1);
    SetPoint(objects_->PntD, east2, north2);
    const Variant line = automation::Call(CadLink().connection.CadModelSpace, QStringLiteral("AddLine"), {objects_->LastPnt, objects_->PntD});
    automation::Call(line, QStringLiteral("Update"));
}

// --- The MicroStation macro ---

namespace {

// Number text for the macro. Six decimals serve coordinates and steps; the cosine, sine and pixel
// ratios take eight, because they are multiplied by distances: over 10000 units a rounding error
// of 0.0000005 would grow to 0.005, with eight decimals only to 0.00005.
QString F(double v, int decimals = 6)
{
    return FloatToTextFixed(v, decimals);
}

} // namespace

// Builds the macro line by line, one list entry for each line of BASIC. The start values and the
// bound are written in as literals, so the macro needs nothing from this program while it runs
// except the break file. The variables carry the names of the engine's fields, which helps when
// the two are compared: ColsOK% is the count of crosses offered in a row, and offer = 0 stands for
// a cross outside the raster. Unlike the engine, the macro accepts a click that equals the one
// before.
QStringList GridWalkMacro(const TGridWalkSetup& s, const TGridWalkTexts& texts, const QString& breakFile,
                          const TRas* source)
{
    // Detection needs the raster's placement as well as the option; without a source the macro
    // walks by the fixed counts.
    const bool detect = s.autoDetect && source;
    // Texts that go into the macro are turned into BASIC literals first, as a raw quote in a path
    // or a translated text would break the line.
    const QString brk = cadtext::BasicString(breakFile);
    const QString broken = cadtext::BasicPrompt(texts.broken);
    QStringList m;
    // Round1 has to round as RoundToStep does, or the design origin would differ between the CADs;
    // Int rounds down for negative values too. StN% starts at -1, meaning that no click has been
    // made and nothing can be predicted yet.
    m << QStringLiteral("Function Round1(v As Double, st As Double) As Double")
      << QStringLiteral(" Round1 = st * ( int((v+(st/2)) / st) )") << QStringLiteral("End Function") << QString()
      << QStringLiteral("Sub main")
      << QStringLiteral("Dim Point As MbePoint, PntZ As MbePoint, PntD As MbePoint, LastPnt As MbePoint")
      << QStringLiteral("Dim stat As Integer, view As Integer, offer As Integer, savedLock As Integer, savedMessages As Integer")
      << QStringLiteral("stepY# = ") + F(s.stepY) << QStringLiteral("stepX# = ") + F(s.stepX)
      << QStringLiteral("rows% = ") + QString::number(s.rows) << QStringLiteral("cols% = ") + QString::number(s.cols)
      << (s.calcorgin ? QStringLiteral("calcorgin% = 1") : QStringLiteral("calcorgin% = 0"))
      << QStringLiteral("xa# = ") + F(s.xa) << QStringLiteral("ya# = ") + F(s.ya) << QStringLiteral("StY# = 0")
      << (source ? QStringLiteral("StX#= ") : QStringLiteral("StX# = ")) + F(s.StX) << QStringLiteral("StN% = -1")
      << QStringLiteral("StXSum# = 0") << QStringLiteral("StYSum# = 0") << QStringLiteral("initialized%=0")
      << QStringLiteral("x0# = 0") << QStringLiteral("y0# = 0") << QStringLiteral("LastRow% = 0")
      << QStringLiteral("LastCol% = 0") << QStringLiteral("view = 1")
      << QStringLiteral("detect% = ") + (detect ? QStringLiteral("1") : QStringLiteral("0"))
      << QStringLiteral("bound% = ") + QString::number(GridWalkBound(s));
    if (detect) {
        // The raster's placement for the pixel test, where x is the northing and y the easting, so
        // the width goes with dimy and the height with dimx. An image 2000 pixels wide over 800
        // units gives 2.5 pixels per unit. W20% and H20% already hold the margin of 20 pixels that
        // the engine's own test allows.
        m << QStringLiteral("insE# = ") + F(source->y) << QStringLiteral("insN# = ") + F(source->x)
          << QStringLiteral("cs# = ") + F(std::cos(source->Rotation), 8)
          << QStringLiteral("sn# = ") + F(std::sin(source->Rotation), 8)
          << QStringLiteral("ppuX# = ") + F(source->Width / source->dimy, 8)
          << QStringLiteral("ppuY# = ") + F(source->Height / source->dimx, 8)
          << QStringLiteral("imgH# = ") + QString::number(source->Height)
          << QStringLiteral("W20% = ") + QString::number(source->Width + 20)
          << QStringLiteral("H20% = ") + QString::number(source->Height + 20)
          << QStringLiteral("boxMinE# = ") + F(s.boxMinE) << QStringLiteral("boxMinN# = ") + F(s.boxMinN)
          << QStringLiteral("boxMaxE# = ") + F(s.boxMaxE) << QStringLiteral("boxMaxN# = ") + F(s.boxMaxN);
    }
    // Both settings are saved before they are set to 0, and each way out of the macro has to put
    // them back. The break file is tested at the head of the row loop and of the column loop; Exit
    // Do leaves only one loop, so the file is tested once more after the column loop to leave the
    // outer one.
    m << QStringLiteral("savedLock = MbeSettings.graphGroupLock") << QStringLiteral("savedMessages = MbeState.messages")
      << QStringLiteral("MbeSettings.graphGroupLock = 0") << QStringLiteral("MbeState.messages = 0")
      << QStringLiteral("MbeSendCommand \"mark\"") << QStringLiteral("MbeSendKeyin \"Popset off\"")
      << QStringLiteral("row% = 0") << QStringLiteral("Do")
      << QStringLiteral(" If FileExists(%1) Then").arg(brk) << QStringLiteral("  MbeWriteMessage %1").arg(broken)
      << QStringLiteral("  Exit Do") << QStringLiteral(" End If")
      << QStringLiteral(" col% = 0") << QStringLiteral(" ColsOK% = 0") << QStringLiteral(" Do")
      << QStringLiteral("  If FileExists(%1) Then").arg(brk) << QStringLiteral("   MbeWriteMessage %1").arg(broken)
      << QStringLiteral("   Exit Do") << QStringLiteral("  End If")
      << QStringLiteral("  If StN% > -1 Then")
      << QStringLiteral("   PntZ.x = x0# + col% * StX# - row% * StY# * stepY# / stepX#")
      << QStringLiteral("   PntZ.y = y0# + row% * StX# * stepY# / stepX# + col% * StY#") << QStringLiteral("  End If")
      << QStringLiteral("  offer = 1");
    // The engine's outside test done in BASIC, from the second measured click on. The offset from
    // the insertion point is turned back by the raster's rotation, scaled to pixels, and the row
    // is counted from the top. Without rotation, at 2.5 pixels per unit and a height of 1000, a
    // point 100 units east and 100 north of the insertion point falls on column 250, row 1000 -
    // 250 = 750.
    if (detect)
        m << QStringLiteral("  If initialized% >= 2 Then")
          << QStringLiteral("   xr# = Int(((PntZ.x - insE#) * cs# + (PntZ.y - insN#) * sn#) * ppuX#)")
          << QStringLiteral("   yr# = Int(imgH# - ((PntZ.y - insN#) * cs# - (PntZ.x - insE#) * sn#) * ppuY#)")
          << QStringLiteral("   If xr# < -20 Or xr# > W20% Or yr# < -20 Or yr# > H20% Then offer = 0")
          << QStringLiteral("  End If");
    // The rest of the column loop and the end of the row loop. A cross outside only moves the
    // column on; one that is offered centres the view, prompts and waits. A data point updates the
    // estimate and draws the line, a reset skips the cross, and command input restores the
    // settings and leaves at once by Exit Sub, past the common ending. LastPnt is replaced only
    // after the sums have used it, and PntD is computed after the origin may have changed. Str$
    // puts a space before a positive number, so the prompt words carry none at their end.
    m << QStringLiteral("  If offer = 0 Then") << QStringLiteral("   If col% < 0 Then")
      << QStringLiteral("    If PntZ.x > boxMinE# And col% > -bound% Then") << QStringLiteral("     col% = col% - 1")
      << QStringLiteral("    Else") << QStringLiteral("     Exit Do") << QStringLiteral("    End If")
      << QStringLiteral("   Else") << QStringLiteral("    If PntZ.x < boxMaxE# And col% < bound% Then")
      << QStringLiteral("     col% = col% + 1") << QStringLiteral("    Else") << QStringLiteral("     col% = -1")
      << QStringLiteral("    End If") << QStringLiteral("   End If") << QStringLiteral("  Else")
      << QStringLiteral("   If StN% > -1 Then")
      << QStringLiteral("    MbeSetAppVariable \"VIEWCTRL\", \"zoomRatio\", 1#")
      << QStringLiteral("    MbeSendCommand \"ZOOM IN EXTENDED\"") << QStringLiteral("    PntZ.z = 0")
      << QStringLiteral("    MbeSendDataPoint PntZ, view")
      << QStringLiteral("    MbeSetAppVariable \"VIEWCTRL\", \"zoomRatio\", 2#") << QStringLiteral("    MbeSendReset")
      << QStringLiteral("   End If") << QStringLiteral("   ColsOK% = ColsOK% + 1")
      << QStringLiteral("   MbeSendCommand \"null\"")
      << QStringLiteral("   MbeWriteCommand %1").arg(cadtext::BasicPrompt(texts.commandName))
      << QStringLiteral("   MbeWritePrompt %1 + Str$(col% + 1) + %2 + Str$(row% + 1)")
             .arg(cadtext::BasicPrompt(texts.click + u' ' + texts.column), cadtext::BasicPrompt(QStringLiteral(", ") + texts.row))
      << QStringLiteral("   MbeGetInput MBE_DataPointInput, MBE_ResetInput, MBE_CommandInput")
      << QStringLiteral("   If MbeState.inputType = MBE_CommandInput Then") << QStringLiteral("    MbeWritePrompt \"\"")
      << QStringLiteral("    MbeWriteCommand \"\"") << QStringLiteral("    MbeWriteMessage %1").arg(broken)
      << QStringLiteral("    MbeSendKeyin \"nocommand\"") << QStringLiteral("    MbeSettings.graphGroupLock = savedLock")
      << QStringLiteral("    MbeState.messages = savedMessages") << QStringLiteral("    Exit Sub")
      << QStringLiteral("   End If") << QStringLiteral("   If MbeState.inputType = MBE_DataPointInput Then")
      << QStringLiteral("    stat = MbeState.getInputDataPoint(Point)") << QStringLiteral("    If initialized% = 0 Then")
      << QStringLiteral("     x0# = Point.x - col% * stepX#") << QStringLiteral("     y0# = Point.y - row% * stepY#")
      << QStringLiteral("     If calcorgin% = 1 Then") << QStringLiteral("      xa# = Round1(x0#, stepX#)")
      << QStringLiteral("      ya# = Round1(y0#, stepY#)") << QStringLiteral("     End If")
      << QStringLiteral("     StN% = 0") << QStringLiteral("     initialized% = 1")
      << QStringLiteral("    ElseIf row% = LastRow% And col% <> -1 Then")
      << QStringLiteral("     StXSum# = StXSum# + Sgn(col%) * (Point.x - LastPnt.x)")
      << QStringLiteral("     StYSum# = StYSum# + Sgn(col%) * (Point.y - LastPnt.y)")
      << QStringLiteral("     StN% = StN% + Sgn(col%) * (col% - LastCol%)") << QStringLiteral("     If StN% <> 0 Then")
      << QStringLiteral("      StX# = StXSum# / StN%") << QStringLiteral("      StY# = StYSum# / StN%")
      << QStringLiteral("     End If")
      << QStringLiteral("     x0# = Point.x - col% * StX# + row% * StY# * stepY# / stepX#")
      << QStringLiteral("     y0# = Point.y - row% * StX# * stepY# / stepX# - col% * StY#")
      << QStringLiteral("     If initialized% = 1 Then") << QStringLiteral("      If calcorgin% = 1 Then")
      << QStringLiteral("       xa# = Round1(x0#, stepX#)") << QStringLiteral("       ya# = Round1(y0#, stepY#)")
      << QStringLiteral("      End If") << QStringLiteral("      initialized% = 2") << QStringLiteral("     End If")
      << QStringLiteral("    End If") << QStringLiteral("    LastPnt = Point") << QStringLiteral("    LastRow% = row%")
      << QStringLiteral("    LastCol% = col%") << QStringLiteral("    PntD.x = xa# + col% * stepX#")
      << QStringLiteral("    PntD.y = ya# + row% * stepY#") << QStringLiteral("    PntD.z = 0")
      << QStringLiteral("    MbeSendCommand \"PLACE SMARTLINE \"") << QStringLiteral("    MbeSendDataPoint Point, view")
      << QStringLiteral("    MbeSendDataPoint PntD, view") << QStringLiteral("    MbeSendReset")
      << QStringLiteral("    MbeSendKeyin \"nocommand\"") << QStringLiteral("   End If")
      << QStringLiteral("   If col% < 0 Then") << QStringLiteral("    col% = col% - 1") << QStringLiteral("   Else")
      << QStringLiteral("    col% = col% + 1") << QStringLiteral("   End If")
      << QStringLiteral("   If detect% = 0 And col% >= cols% + 1 Then Exit Do")
      << QStringLiteral("   If detect% = 1 And col% > bound% Then col% = -1")
      << QStringLiteral("   If detect% = 1 And col% < -bound% Then Exit Do") << QStringLiteral("  End If")
      << QStringLiteral(" Loop") << QStringLiteral(" If FileExists(%1) Then Exit Do").arg(brk)
      << QStringLiteral(" If detect% = 1 And ColsOK% = 0 Then") << QStringLiteral("  If row% < 0 Then")
      << QStringLiteral("   If PntZ.y > boxMinN# And PntZ.x > boxMinE# And row% > -bound% Then")
      << QStringLiteral("    row% = row% - 1") << QStringLiteral("   Else") << QStringLiteral("    Exit Do")
      << QStringLiteral("   End If") << QStringLiteral("  Else") << QStringLiteral("   row% = -1")
      << QStringLiteral("  End If") << QStringLiteral(" Else") << QStringLiteral("  If row% < 0 Then")
      << QStringLiteral("   row% = row% - 1") << QStringLiteral("  Else") << QStringLiteral("   row% = row% + 1")
      << QStringLiteral("  End If") << QStringLiteral("  If detect% = 0 And row% >= rows% + 1 Then Exit Do")
      << QStringLiteral("  If detect% = 1 And row% > bound% Then row% = -1")
      << QStringLiteral("  If detect% = 1 And row% < -bound% Then Exit Do") << QStringLiteral(" End If")
      << QStringLiteral("Loop") << QStringLiteral("MbeWritePrompt \"\"") << QStringLiteral("MbeWriteCommand \"\"")
      << QStringLiteral("MbeSendKeyin \"nocommand\"") << QStringLiteral("MbeSettings.graphGroupLock = savedLock")
      << QStringLiteral("MbeState.messages = savedMessages") << QStringLiteral("End Sub");
    return m;
}
