/*
 * Plays a CAD in process: it keeps a small drawing in vectors, answers user input from queues and
 * records what is asked of it. The platform code in the link state decides through one table
 * whether an operation exists; Perform then takes a link scope and runs the work if the link was
 * reached. Install comes first, as it resets the shared link state and hands the fake over as
 * backend; InitCad then settles the platform and OpenLink whether the running CAD answers. Drawing
 * operations take system axes (X northing) and store CAD axes (x easting); the extent queries swap
 * them back. They call Log before their work, because scripted breaks and errors strike there.
 */
#include "testdata/fakecad/FakeCad.h"
#include "testdata/fakecad/CadLinkSetup.h"

#include "cadexchange/PointsFile.h"
#include "cadexchange/RasterExchangeFiles.h"
#include "cadlink/CadLink.h"
#include "cadlink/CadVersionCodes.h"
#include "core/MyUtls.h"
#include "platform/os/TempFolder.h"
#include "platform/os/TextCodec.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <initializer_list>
#include <stdexcept>

namespace {

// The operations whose presence depends on the platform, and the platforms that offer each.
enum class Op {
    // A new operation needs its own case in Offers below; without one it would count as absent on
    // every platform.
    Point, RectInput, Shape, Pick, ZoomCenter, ZoomWindow, Line, RectDraw, Text, Block, Params, UndoMark,
    UndoEnd, DefaultCommand, Prompt, Delete, Vba, RasterList, RasterAttach, RasterDisplay, Extents, Angle,
};

bool Among(int32_t t, std::initializer_list<int32_t> codes)
{
    return std::find(codes.begin(), codes.end(), t) != codes.end();
}

// The table of platform codes per operation. Neighbouring operations can differ: on 1 and 2 an
// undo mark is offered but its end is not, so CadUndoMark works there while CadUndoEnd answers
// crNoOperation.
bool Offers(Op op, int32_t t)
{
    // The switch has no default label, so a compiler that checks enum switches can point out an
    // operation left out of it.
    switch (op) {
    case Op::Point:
    case Op::RectInput:
    case Op::ZoomCenter:
    case Op::Line: return Among(t, {1, 2, 11, 12, 21, 31, 41, 60});
    case Op::Shape: return Among(t, {1, 2, 12, 21, 31});
    case Op::Pick:
    case Op::ZoomWindow:
    case Op::Prompt:
    case Op::Vba:
    case Op::UndoMark: return Among(t, {1, 2, 12, 21});
    case Op::UndoEnd: return Among(t, {12, 21});
    case Op::RectDraw:
    case Op::Block: return Among(t, {1, 2, 11, 12, 21, 31});
    case Op::Text: return Among(t, {1, 2, 12, 21, 31, 41, 60});
    case Op::Params:
    case Op::Angle:
    case Op::DefaultCommand: return Among(t, {1, 2, 11, 12, 21});
    case Op::Delete: return Among(t, {2, 11, 12, 21});
    case Op::RasterList:
    case Op::RasterDisplay: return Among(t, {2, 12, 21});
    case Op::RasterAttach: return Among(t, {1, 2, 12, 21, 31, 41, 60});
    case Op::Extents: return Among(t, {1, 2, 12, 21, 41});
    }
    return false;
}

// Reads the platform at the moment of the call. Before InitCad has settled one, the code is 0,
// which stands in no list, so nothing is offered.
bool Offers(Op op)
{
    return Offers(op, CadLink().platform.CadType);
}

// An operation of the fake CAD: -100 where the platform lacks it, else the work's answer on an open
// link, or 0 when the CAD was not reached.
template <typename Work>
int Perform(const FakeCad& fake, Op op, Work work)
{
    // The platform is tested before the link scope is made, so a refused operation causes no link
    // opening and leaves the connection counts alone.
    if (!Offers(op))
        return crNoOperation;
    CadLinkScope link;
    return fake.Reached() ? work() : int(crNotDone);
}

// A new points file's name: a unique temporary name with ".tmp", its reservation given up.
QString PointsFilePath()
{
    const QString reserved = UniqueTempFileName();
    QFile::remove(reserved);
    return reserved + QStringLiteral(".tmp");
}

// Twelve significant digits without trailing zeros keep log entries easy to compare: 100.0 gives
// "100" and 0.1 + 0.2 gives "0.3". From 1e12 upwards the text turns to exponent form, "1e+12".
QString Num(double v)
{
    return QString::number(v, 'g', 12);
}

} // namespace

FakeCad& FakeCad::Install(int32_t runningCad)
{
    // The link state outlives a single fake, so it is reset here; otherwise the platform and
    // connection of an earlier test would carry over.
    ResetCadLinkState();
    auto fake = std::make_unique<FakeCad>();
    fake->RunningCad = runningCad;
    // Taken before the move, since the unique_ptr is empty afterwards. The reference is good for
    // as long as this fake remains the installed backend.
    FakeCad& ref = *fake;
    SetCadBackend(std::move(fake));
    return ref;
}

FakeCad& FakeCad::InstallConnected(int32_t runningCad)
{
    FakeCad& fake = Install(runningCad);
    // The leading :: picks the free function instead of the member of the same name. What it logs
    // stays in Calls, so a test that compares the whole log has to allow for these entries.
    if (::InitCad() == 1)
        DisconnectCad();
    return fake;
}

// --- The drawing ---

QString FakeCad::NewHandle()
{
    // Upper-case hexadecimal from one counter: "2A0", "2A1", and after "2A9" comes "2AA". Rasters
    // and elements share the counter, so generated handles do not clash between the two.
    return QString::number(nextHandle_++, 16).toUpper();
}

QString FakeCad::AddRaster(Raster raster)
{
    // A handle given by the caller is kept as it is and not compared with those present. With
    // duplicates, the search by handle in FindRaster answers the one added first.
    if (raster.Handle.isEmpty())
        raster.Handle = NewHandle();
    if (raster.SavedFilePath.isEmpty())
        raster.SavedFilePath = raster.FilePath;
    Rasters.push_back(raster);
    return raster.Handle;
}

QString FakeCad::AddLine(const QString& layer, double x1, double y1, double z1, double x2, double y2, double z2,
                         bool selected)
{
    Element e;
    e.Kind = ElementKind::Line;
    e.Id = NewHandle();
    e.Layer = layer;
    e.x1 = x1, e.y1 = y1, e.z1 = z1, e.x2 = x2, e.y2 = y2, e.z2 = z2;
    e.Selected = selected;
    // Positions come from a running counter and not from the index in Elements, so deleting an
    // element neither shifts the others nor frees its number.
    e.FilePos = nextFilePos_++;
    Elements.push_back(e);
    return e.Id;
}

QString FakeCad::AddText(const QString& layer, double x, double y, double z, const QString& text, bool selected)
{
    Element e;
    e.Kind = ElementKind::Text;
    e.Id = NewHandle();
    e.Layer = layer;
    e.x1 = x, e.y1 = y, e.z1 = z;
    e.Text = text;
    e.Selected = selected;
    e.FilePos = nextFilePos_++;
    Elements.push_back(e);
    return e.Id;
}

FakeCad::Raster* FakeCad::FindRaster(const QString& handle)
{
    // Here the handle is read as a decimal position: with two rasters "1" gives the first and "2"
    // the second, while "0", "3", an empty text or "2A0" give nullptr. Removing a raster therefore
    // changes what later positions mean.
    if (CadLink().platform.CadType == cadUstn8) {
        bool ok = false;
        const int position = handle.trimmed().toInt(&ok);
        return ok && position >= 1 && position <= int(Rasters.size()) ? &Rasters[position - 1] : nullptr;
    }
    // The pointer leads into the vector, so adding or removing a raster can invalidate it; use it
    // before Rasters changes.
    for (Raster& r : Rasters)
        if (!handle.isEmpty() && r.Handle == handle)
            return &r;
    return nullptr;
}

const FakeCad::Element* FakeCad::FindElement(const QString& id) const
{
    for (const Element& e : Elements)
        if (e.Id == id)
            return &e;
    return nullptr;
}

// --- Scripted input ---

void FakeCad::Script(Input input, Answer answer)
{
    // The enum value is the index into the array of queues, which has exactly as many slots as
    // Input has values. Each kind has its own queue, so the order between different kinds of input
    // is not kept.
    inputs_[int(input)].push_back(std::move(answer));
}

void FakeCad::ScriptPoint(double X, double Y, double Z)
{
    Script(Input::Point, {1, {X, Y, Z}, {}});
}

void FakeCad::ScriptRect(double X1, double Y1, double X2, double Y2)
{
    Script(Input::Rect, {1, {X1, Y1, X2, Y2}, {}});
}

void FakeCad::ScriptShape(const std::vector<CadShapePoint>& points)
{
    // Result keeps its default of 1. The points are flattened to X0 Y0 X1 Y1 and so on, three
    // points giving six values, and GetCadShape pairs them up again.
    Answer a;
    for (const CadShapePoint& p : points) {
        a.Values.push_back(p.X);
        a.Values.push_back(p.Y);
    }
    Script(Input::Shape, a);
}

void FakeCad::ScriptElementPick(const QString& id, double X, double Y)
{
    Script(Input::Element, {1, {X, Y}, id});
}

void FakeCad::ScriptRasterPick(const QString& handle)
{
    Script(Input::RasterPick, {handle.isEmpty() ? 0 : 1, {}, handle});
}

// The result should be below 1 to count as a cancel. With 1 or more, GetCadRect would take the
// answer as input and find no coordinates in it.
void FakeCad::ScriptCancel(Input input, int result)
{
    Script(input, {result, {}, {}});
}

std::optional<FakeCad::Answer> FakeCad::Next(Input input)
{
    std::deque<Answer>& queue = inputs_[int(input)];
    // An empty queue is told apart from a scripted cancel: the callers turn nullopt into 0 but
    // hand on a scripted result such as -1 unchanged.
    if (queue.empty())
        return std::nullopt;
    Answer a = queue.front();
    queue.pop_front();
    return a;
}

void FakeCad::Log(const QString& name, const QStringList& args)
{
    // The entry goes in before the counts are taken, so the current call is included: with failAt_
    // at 2, the second call of that name throws.
    Calls << (args.isEmpty() ? name : name + QStringLiteral(": ") + args.join(QLatin1Char('|')));
    if (breakAfter_ > 0 && name == breakCall_ && CallCount(name) == breakAfter_)
        PressBreaker();
    // The throw leaves the calling operation before the work that follows its Log call, yet the
    // entry stays in Calls. The break above is tested first, so both can strike on the same call.
    if (failAt_ > 0 && name == failCall_ && CallCount(name) == failAt_)
        throw std::runtime_error(name.toStdString() + ": the CAD raised an error");
}

bool FakeCad::Reached() const
{
    // Both flags are needed: open_ belongs to the fake, CadConnected to the shared link state.
    // CloseLink clears just the first, so CadConnected alone does not prove an open link.
    return open_ && CadLink().connection.CadConnected;
}

// --- Connection ---

CadInit FakeCad::InitCad()
{
    CadLinkState& s = CadLinkSetup();
    Log(QStringLiteral("InitCad"));
    s.pick.ElemPickLispSent = s.pick.LispPointDefined = s.pick.RectPickLispSent = false;
    s.connection.ServerTestState = -1;
    // Detection or choice runs only while no platform is set. A later InitCad with the platform
    // known shows no window here and goes straight on to connect.
    if (s.platform.CadType == cadNone) {
        if (s.settings.hpAutoDetectPlatform) {
            Log(QStringLiteral("DetectCadPlatform"));
            ++WindowsShown;
            // Three things make detection fail: no CAD runs, its platform is not enabled, or it
            // does not answer. With the dialog enabled a failed detection counts two windows, the
            // detection itself and the no-CAD dialog.
            if (RunningCad == cadNone || !IsPlatformEnabled(RunningCad) || !Answers) {
                s.connection.CadConnected = false;
                if (s.connection.NoCadDialogEnabled) {
                    Log(QStringLiteral("ShowNoCadDialog"));
                    ++WindowsShown;
                }
                s.platform.CadName = PlatformName(s.platform.CadType);
                return CadInit::NoLinkLeftOpen;
            }
            s.platform.CadType = RunningCad;
            s.settings.hpUseAutoSettings = false;
        } else {
            Log(QStringLiteral("ShowSelectPlatform"));
            ++WindowsShown;
            s.platform.CadType = PlatformChoice;
        }
        // Reached with no platform when the user cancelled the choice window, PlatformChoice being
        // 0; nothing is connected then and CadName keeps its former value.
        if (s.platform.CadType == cadNone)
            return CadInit::NoLinkLeftOpen;
    }
    s.platform.CadName = ProductName.isEmpty() ? PlatformName(s.platform.CadType) : ProductName;
    return InitOf(ConnectCad());
}

void FakeCad::OpenLink()
{
    CadLinkState& s = CadLinkSetup();
    // Counted before the outcome is known, so a failed attempt adds to Connects too.
    ++Connects;
    Log(QStringLiteral("OpenLink"));
    // The CAD answers only a link for its own platform: with RunningCad 12 and CadType 21 the link
    // stays closed even though Answers is true.
    open_ = Answers && s.platform.CadType == RunningCad;
    s.connection.CadConnected = open_;
    if (!open_)
        s.connection.LinkOpen = false;
}

void FakeCad::CloseLink()
{
    ++Disconnects;
    Log(QStringLiteral("CloseLink"));
    open_ = false;
}

// Closes the link without adding to Disconnects, so after a shutdown Connects and Disconnects need
// not balance.
void FakeCad::ShutdownCadLink()
{
    Log(QStringLiteral("ShutdownCadLink"));
    open_ = false;
}

void FakeCad::BindCadFromCommandLine()
{
    Log(QStringLiteral("BindCadFromCommandLine"));
}

float FakeCad::GetCadVersion()
{
    Log(QStringLiteral("GetCadVersion"));
    CadLinkScope link;
    // An unreached CAD gives version 0, which a caller can tell from a real one as long as Version
    // is not set to 0.
    return Reached() ? Version : 0;
}

void FakeCad::ShowCadSettings(bool showOtherSheets)
{
    Log(QStringLiteral("ShowCadSettings"), {QString::number(showOtherSheets)});
    ++WindowsShown;
}

bool FakeCad::RunServerDllFunc(const QString& libPath, const QString& funcName, const QString& params)
{
    Log(QStringLiteral("RunServerDllFunc"), {libPath, funcName, params});
    return ServerDllAnswer;
}

CadAcquired FakeCad::AcquireCadObjects()
{
    Log(QStringLiteral("AcquireCadObjects"));
    // No link scope is taken here, so the caller must already hold an open link. An unreached CAD
    // also outranks AcquireAnswer.
    if (!Reached())
        return CadAcquired::NoApplication;
    // A scripted 1 is let through to the normal path, so the IntelliCAD objects are still filled;
    // other values are answered at once without filling them.
    if (AcquireAnswer && *AcquireAnswer != 1)
        return AcquiredOf(*AcquireAnswer);
    if (CadLink().platform.CadType == cadIcad && IcadPointObjects)
        FillIcadObjects();
    return CadAcquired::StillAnswering;
}

void FakeCad::ActivateCadWindow()
{
    Log(QStringLiteral("ActivateCadWindow"));
}

void FakeCad::EndDrawingMode()
{
    Log(QStringLiteral("EndDrawingMode"));
}

// --- Commands and macros ---

CadAnswer FakeCad::SendCadCommand(const QString& command)
{
    Log(QStringLiteral("SendCadCommand"), {command});
    CadLinkScope link;
    if (!Reached())
        return CadAnswer::NotDone;
    // Commands holds just what reached the CAD, whereas Calls has the attempt as well. A test of
    // delivery should look here.
    Commands << command;
    return CadAnswer::Done;
}

CadAnswer FakeCad::RunVbaMacro(const QString& name)
{
    Log(QStringLiteral("RunVbaMacro"), {name});
    return AnswerOf(Perform(*this, Op::Vba, [&] {
        return RunMacroProject(name) ? 1 : 0;
    }));
}

CadMacroRun FakeCad::RunUstnMacro(const QStringList& lines, bool wait, const QString&, int, int, const QString&)
{
    // The log carries the number of lines and the wait flag; the text of the macro is found in
    // Macros.
    Log(QStringLiteral("RunUstnMacro"), {QString::number(lines.size()), QString::number(wait)});
    if (!Among(CadLink().platform.CadType, {1, 2}))
        return CadMacroRun::NotDone;
    // Stored before the link is tried, so Macros also shows a macro whose start then failed.
    Macros << lines;
    CadLinkScope link;
    return Reached() ? CadMacroRun::Started : CadMacroRun::NotDone;
}

CadMacroRun FakeCad::RunMacroWait(const QStringList& lines)
{
    // The count runs only while AbortMacroWaitAt is set, so earlier calls do not matter. With 2,
    // the first call gives 1 and runs, the second is aborted, and the third gives 3 and runs
    // again.
    if (AbortMacroWaitAt > 0 && ++macroWaits_ == AbortMacroWaitAt) {
        Log(QStringLiteral("RunMacroWait: aborted"));
        QFile marker(os::PrivateTempDir() + QStringLiteral("vtustnc.bab"));
        if (marker.open(QIODevice::WriteOnly))
            marker.write(".\r\n");
        return CadMacroRun::NotDone;
    }
    // A wait that is not aborted has no log entry of its own name: it appears in Calls as
    // RunUstnMacro with the wait flag 1.
    return RunUstnMacro(lines, true, {}, 1, 30, {});
}

void FakeCad::RunHaltpane(const QString& message, const QString& buttonCaption, const QString& busyFile,
                          const QString& breakFile, bool hook)
{
    Log(QStringLiteral("RunHaltpane"), {message, buttonCaption, busyFile, breakFile, QString::number(hook)});
    ++WindowsShown;
}

// --- Drawing ---

CadAnswer FakeCad::CadUndoMark()
{
    Log(QStringLiteral("CadUndoMark"));
    return AnswerOf(Perform(*this, Op::UndoMark, [this] {
        // The mark is the number of elements at this moment. New elements go to the end of the
        // vector, so those from this index on belong to the group.
        undoMarks_.push_back(Elements.size());
        return 1;
    }));
}

CadAnswer FakeCad::CadUndoEnd()
{
    Log(QStringLiteral("CadUndoEnd"));
    // Just counts the closed group; the mark itself stays in undoMarks_.
    return AnswerOf(Perform(*this, Op::UndoEnd, [this] {
        ++UndoGroupsClosed;
        return 1;
    }));
}

// The name is logged and not kept: the drawing operations read CurrentLevel from the link state
// when they draw. Colour, weight and line style below work the same way.
CadAnswer FakeCad::SetCadLevel(const QString& name)
{
    Log(QStringLiteral("SetCadLevel"), {name});
    return AnswerOf(Perform(*this, Op::Params, [] { return 1; }));
}

CadAnswer FakeCad::SetCadColor(int32_t color)
{
    Log(QStringLiteral("SetCadColor"), {QString::number(color)});
    return AnswerOf(Perform(*this, Op::Params, [] { return 1; }));
}

CadAnswer FakeCad::SetCadWeight(int32_t weight)
{
    Log(QStringLiteral("SetCadWeight"), {QString::number(weight)});
    return AnswerOf(Perform(*this, Op::Params, [] { return 1; }));
}

CadAnswer FakeCad::SetCadLineStyle(const QString& name)
{
    Log(QStringLiteral("SetCadLineStyle"), {name});
    return AnswerOf(Perform(*this, Op::Params, [] { return 1; }));
}

CadAnswer FakeCad::SetActiveAngle(double angle)
{
    Log(QStringLiteral("SetActiveAngle"), {Num(angle)});
    if (!Offers(Op::Angle))
        return CadAnswer::NoOperation;
    // MicroStation takes the angle by keyin (answer 0) until its angle mode is known; V8 with automation
    // then takes it by its active settings (1). The mode is read by the first keyin.
    CadLinkState& s = CadLinkSetup();
    int result = 1;
    // On V8 with automation the first call finds mode -1, sets it to 0 and gives 0; from the
    // second call on the last condition fails and the result is 1. On cadUstn7 a repeat of the
    // same angle in drawing mode gives 1, but a new angle, or drawing mode off, gives 0.
    if ((s.platform.CadType == cadUstn7 || s.platform.CadType == cadUstn8) &&
        (!s.drawing.DrawingMode || angle != s.drawing.ActiveAngle || s.drawing.UstnAngleMode == -1) &&
        !(s.platform.CadType == cadUstn8 && s.settings.useaxauto && s.drawing.UstnAngleMode != -1)) {
        if (s.drawing.UstnAngleMode == -1)
            s.drawing.UstnAngleMode = 0, s.drawing.UstnAngleFormat = 0;
        result = 0;
    }
    // Kept for both results, because DrawCadText stamps this angle on its texts and the next call
    // compares with it.
    s.drawing.ActiveAngle = angle;
    return AnswerOf(result);
}

CadAnswer FakeCad::SetTextJustification(int32_t code)
{
    Log(QStringLiteral("SetTextJustification"), {QString::number(code)});
    if (!Among(CadLink().platform.CadType, {1, 2}))
        return CadAnswer::NotDone;
    CadLinkSetup().drawing.TextJustification = int16_t(code);
    return CadAnswer::Done;
}

// A negative height or width means keep the present one, while 0 is stored. The slant is just
// logged, and no link is needed.
CadAnswer FakeCad::SetTextSize(double height, double width, double slant)
{
    Log(QStringLiteral("SetTextSize"), {Num(height), Num(width), Num(slant)});
    if (!Offers(Op::Angle))
        return CadAnswer::NoOperation;
    CadLinkState& s = CadLinkSetup();
    if (height >= 0)
        s.drawing.TextHeight = height;
    if (width >= 0)
        s.drawing.TextWidth = width;
    return CadAnswer::Done;
}

CadAnswer FakeCad::DrawCadText(double X, double Y, double Z, const QString& text)
{
    Log(QStringLiteral("DrawCadText"), {Num(X), Num(Y), Num(Z), text});
    return AnswerOf(Perform(*this, Op::Text, [&] {
        // X and Y change places on the way into the drawing: X 100, Y 200 is stored as x1 200, y1
        // 100.
        AddText(CadLink().drawing.CurrentLevel, Y, X, Z, text);
        // AddText has just appended the text, so the last element is the new one. The stamps below
        // must be made on it, as AddText itself leaves them at their defaults.
        Element& e = Elements.back();
        e.TextHeight = CadLink().drawing.TextHeight;
        e.Justification = CadLink().drawing.TextJustification;
        e.Angle = CadLink().drawing.ActiveAngle;
        return 1;
    }));
}

CadAnswer FakeCad::DrawCadLine(double X1, double Y1, double Z1, double X2, double Y2, double Z2)
{
    Log(QStringLiteral("DrawCadLine"), {Num(X1), Num(Y1), Num(Z1), Num(X2), Num(Y2), Num(Z2)});
    return AnswerOf(Perform(*this, Op::Line, [&] {
        AddLine(CadLink().drawing.CurrentLevel, Y1, X1, Z1, Y2, X2, Z2);
        // AddLine answers an identity, not the element, so the new line is fetched from the end of
        // the vector to receive the current drawing parameters.
        Element& e = Elements.back();
        e.Color = CadLink().drawing.CurrentColor;
        e.Weight = CadLink().drawing.CurrentWeight;
        e.LineStyle = CadLink().drawing.CurrentLineStyle;
        return 1;
    }));
}

CadAnswer FakeCad::DrawCadRect(double X1, double Y1, double X2, double Y2)
{
    Log(QStringLiteral("DrawCadRect"), {Num(X1), Num(Y1), Num(X2), Num(Y2)});
    return AnswerOf(Perform(*this, Op::RectDraw, [&] {
        // The rectangle becomes four separate lines, each starting where the one before ended. For
        // corners 0,0 and 10,20 the CAD points run (0,0), (20,0), (20,10), (0,10) and back to
        // (0,0). Colour, weight and line style stay at their "not set" values.
        const QString level = CadLink().drawing.CurrentLevel;
        AddLine(level, Y1, X1, 0, Y2, X1, 0);
        AddLine(level, Y2, X1, 0, Y2, X2, 0);
        AddLine(level, Y2, X2, 0, Y1, X2, 0);
        AddLine(level, Y1, X2, 0, Y1, X1, 0);
        return 1;
    }));
}

CadAnswer FakeCad::InsertCadBlock(double X, double Y, double Z, double scale, const QString& name)
{
    Log(QStringLiteral("InsertCadBlock"), {Num(X), Num(Y), Num(Z), Num(scale), name});
    return AnswerOf(Perform(*this, Op::Block, [&] {
        // A block the drawing already has needs no file. For an unknown name the file is looked
        // up, and when none is found the work gives 0 before anything is added.
        const QString file = BlockNames.contains(name) ? QString() : BlockFileFor(name);
        if (!BlockNames.contains(name) && file.isEmpty())
            return 0;
        Element e;
        e.Scale = scale;
        e.BlockFile = file;
        e.Kind = ElementKind::Block;
        e.Id = NewHandle();
        e.Layer = CadLink().drawing.CurrentLevel;
        e.x1 = Y, e.y1 = X, e.z1 = Z;
        e.Text = name;
        e.FilePos = nextFilePos_++;
        Elements.push_back(e);
        // From now on the name counts as part of the drawing, so a second insertion of the same
        // block has an empty BlockFile.
        if (!BlockNames.contains(name))
            BlockNames << name;
        return 1;
    }));
}

QString FakeCad::GetCadBlockNames()
{
    Log(QStringLiteral("GetCadBlockNames"));
    CadLinkScope link;
    // One name per line. An empty text can mean an unreached CAD as well as a drawing without
    // blocks.
    return Reached() ? BlockNames.join(QLatin1Char('\n')) : QString();
}

// --- User input and views ---

CadAnswer FakeCad::ShowCadPrompt(const QString& title, const QString& prompt)
{
    Log(QStringLiteral("ShowCadPrompt"), {title, prompt});
    return AnswerOf(Perform(*this, Op::Prompt, [&] {
        PromptArea = prompt;
        return 1;
    }));
}

CadAnswer FakeCad::StartDefaultCommand(bool cancel)
{
    Log(QStringLiteral("StartDefaultCommand"), {QString::number(cancel)});
    return AnswerOf(Perform(*this, Op::DefaultCommand, [] { return 1; }));
}

CadAnswer FakeCad::GetCadPoint(const QString& prompt, double& X, double& Y, double& Z)
{
    Log(QStringLiteral("GetCadPoint"), {prompt});
    return AnswerOf(Perform(*this, Op::Point, [&] {
        // NextPoint puts the code of a cancelled input here, so a scripted negative result reaches
        // the caller. The last pick in the link state changes only when a point was given.
        int result = 0;
        if (!NextPoint(prompt, X, Y, Z, result))
            return result;
        CadLinkState& s = CadLinkSetup();
        s.pick.LastPickX = X, s.pick.LastPickY = Y, s.pick.LastPickZ = Z;
        return 1;
    }));
}

CadAnswer FakeCad::GetCadRect(const QString& prompt, double& X1, double& Y1, double& X2, double& Y2)
{
    Log(QStringLiteral("GetCadRect"), {prompt});
    return AnswerOf(Perform(*this, Op::RectInput, [&] {
        const std::optional<Answer> a = Next(Input::Rect);
        if (!a || a->Result < 1)
            return a ? a->Result : 0;
        // Corners are handed on as scripted, without sorting. Fewer than four values make at()
        // throw std::out_of_range, and on a cancel the caller's variables stay untouched.
        X1 = a->Values.at(0), Y1 = a->Values.at(1), X2 = a->Values.at(2), Y2 = a->Values.at(3);
        return 1;
    }));
}

CadAnswer FakeCad::GetCadShape(const QString& prompt, std::vector<CadShapePoint>& points)
{
    Log(QStringLiteral("GetCadShape"), {prompt});
    return AnswerOf(Perform(*this, Op::Shape, [&] {
        const std::optional<Answer> a = Next(Input::Shape);
        if (!a || a->Result < 1)
            return a ? a->Result : 0;
        // Pairs are added to what the vector already holds, and the test for three points below
        // counts the whole vector. An odd last value is dropped: five values give two points,
        // which is too few for a shape.
        for (size_t i = 0; i + 1 < a->Values.size(); i += 2)
            points.push_back({a->Values[i], a->Values[i + 1]});
        return points.size() >= 3 ? 1 : 0;
    }));
}

namespace {

// The extent of the elements, in system axes (X from the CAD's y).
template <typename Pred>
bool ElementExtent(const std::vector<FakeCad::Element>& elements, Pred take, double& Xmin, double& Ymin,
                   double& Xmax, double& Ymax)
{
    bool any = false;
    auto add = [&](double cadX, double cadY) {
        // The first point sets both ends of each range, so the outputs need no start value. When
        // no element is taken they keep what the caller had in them and the answer is false.
        if (!any) {
            Xmin = Xmax = cadY;
            Ymin = Ymax = cadX;
            any = true;
            return;
        }
        Xmin = std::min(Xmin, cadY), Xmax = std::max(Xmax, cadY);
        Ymin = std::min(Ymin, cadX), Ymax = std::max(Ymax, cadX);
    };
    for (const FakeCad::Element& e : elements) {
        if (!take(e))
            continue;
        add(e.x1, e.y1);
        // Texts and blocks leave their second point at 0,0; adding it would stretch the extent to
        // the origin. A line from CAD (200,100) to (220,90) gives X 90 to 100 and Y 200 to 220.
        if (e.Kind == FakeCad::ElementKind::Line)
            add(e.x2, e.y2);
    }
    return any;
}

} // namespace

CadAnswer FakeCad::GetSelectionExtent(double& Xmin, double& Ymin, double& Xmax, double& Ymax)
{
    Log(QStringLiteral("GetSelectionExtent"));
    // Answers NotDone where the platform lacks the operation, unlike Perform with its
    // crNoOperation, which is why Perform is not used here or in GetDrawingExtents.
    if (!Offers(Op::Extents))
        return CadAnswer::NotDone;
    CadLinkScope link;
    return AnswerOf(Reached() &&
                    ElementExtent(Elements, [](const Element& e) { return e.Selected; }, Xmin, Ymin, Xmax, Ymax));
}

CadAnswer FakeCad::GetDrawingExtents(double& Xmin, double& Ymin, double& Xmax, double& Ymax)
{
    Log(QStringLiteral("GetDrawingExtents"));
    if (!Offers(Op::Extents))
        return CadAnswer::NotDone;
    CadLinkScope link;
    return AnswerOf(Reached() && ElementExtent(Elements, [](const Element&) { return true; }, Xmin, Ymin, Xmax, Ymax) ? 1 : 0);
}

CadAnswer FakeCad::ZoomCadWindow(double Xmin, double Ymin, double Xmax, double Ymax)
{
    Log(QStringLiteral("ZoomCadWindow"), {Num(Xmin), Num(Ymin), Num(Xmax), Num(Ymax)});
    // The window is found in the log alone: ViewX, ViewY and ViewCentres change through
    // ZoomCadCenter, not here.
    return AnswerOf(Perform(*this, Op::ZoomWindow, [] { return 1; }));
}

CadAnswer FakeCad::ZoomCadCenter(double X, double Y, double Z, const QString& prompt)
{
    Log(QStringLiteral("ZoomCadCenter"), {Num(X), Num(Y), Num(Z), prompt});
    return AnswerOf(Perform(*this, Op::ZoomCenter, [&] {
        ViewX = X, ViewY = Y;
        ++ViewCentres;
        return 1;
    }));
}

// --- Elements ---

QString FakeCad::PickCadElement(const QString& prompt, double& X, double& Y)
{
    Log(QStringLiteral("PickCadElement"), {prompt});
    // A missing operation, an unreached CAD and a cancelled pick give the same empty identity, and
    // X and Y are then left alone.
    if (!Offers(Op::Pick))
        return {};
    CadLinkScope link;
    if (!Reached())
        return {};
    const std::optional<Answer> a = Next(Input::Element);
    if (!a || a->Result < 1)
        return {};
    X = a->Values.at(0), Y = a->Values.at(1);
    CadLinkSetup().pick.LastPickElementId = a->Id;
    // The identity is the scripted one and is not looked up in Elements, so a test can also have
    // the user pick something the drawing lacks.
    return a->Id;
}

int FakeCad::GetElementKind(const CadObject& element)
{
    const QString id = element.toString();
    Log(QStringLiteral("GetElementKind"), {id});
    const int32_t t = CadLink().platform.CadType;
    if (!Among(t, {2, 12, 21}))
        return -1;
    // Rasters come first. On V8, FindRaster reads the identity as a position, so a purely decimal
    // one within the number of rasters is taken for a raster.
    if (FindRaster(id))
        return 18;
    const Element* e = FindElement(id);
    if (!e)
        return -1;
    switch (e->Kind) {
    case ElementKind::Line: return t == cadUstn8 ? 2 : 21;
    case ElementKind::Text: return 33;
    case ElementKind::Block: return 6;
    }
    return -1;
}

QString FakeCad::ElementIdFromFilePos(int32_t filePos, int64_t model)
{
    Log(QStringLiteral("ElementIdFromFilePos"), {QString::number(filePos), QString::number(model)});
    const CadLinkState& s = CadLink();
    // Without automation the position itself serves as the identity, so 3 gives "3" with no check
    // that such an element exists. With automation V8 looks up the element's own identity, and an
    // unknown position gives an empty text.
    if (s.platform.CadType == cadUstn7 || !s.settings.useaxauto)
        return QString::number(filePos);
    if (s.platform.CadType == cadUstn8)
        for (const Element& e : Elements)
            if (e.FilePos == filePos)
                return e.Id;
    return {};
}

CadObject FakeCad::ElementFromId(const QString& id)
{
    Log(QStringLiteral("ElementFromId"), {id});
    // The object is simply the identity as text, which GetElementKind and DeleteElement read back
    // with toString. Identities unknown to the drawing give an empty object.
    if (FindElement(id) || FindRaster(id))
        return CadObject(id);
    return {};
}

CadAnswer FakeCad::DeleteElement(const CadObject& element)
{
    const QString id = element.toString();
    Log(QStringLiteral("DeleteElement"), {id});
    if (!Offers(Op::Delete))
        return CadAnswer::NoOperation;
    CadLinkScope link;
    // Tested before the search, so a listed identity raises the error even when the drawing has no
    // such element. The link scope above is already made and is unwound by the throw.
    if (FailingDeletes.contains(id))
        throw std::runtime_error("the CAD refused to delete the element");
    const auto it = std::find_if(Elements.begin(), Elements.end(), [&](const Element& e) { return e.Id == id; });
    if (!Reached() || it == Elements.end())
        return CadAnswer::NotDone;
    // Erasing moves the later elements down, so pointers from FindElement must not be kept across
    // a delete.
    Elements.erase(it);
    return CadAnswer::Done;
}

// --- Points file ---

CadAnswer FakeCad::ExportCadPointsFile(QString& path, int kind, int scope)
{
    Log(QStringLiteral("ExportCadPointsFile"), {QString::number(kind), QString::number(scope)});
    const CadLinkState& s = CadLink();
    const int32_t t = s.platform.CadType;
    if ((Among(t, {31, 41}) && kind == 5) || (t == cadCorel && Among(kind, {0, 3, 5})))
        return CadAnswer::NoOperation;
    // Done does not promise a file: here, on an unreached CAD and when no element fits, path is
    // left as it came. The caller has to judge by the path.
    if (!Among(t, {1, 2, 12, 21, 31, 41, 60}))
        return CadAnswer::Done;
    CadLinkScope link;
    if (!Reached())
        return CadAnswer::Done;
    // Prepared lines replace the export whatever kind and scope ask for, and even an empty list
    // produces a file.
    if (PointsFileLines) {
        path = PointsFilePath();
        exchange::WriteLines(path, *PointsFileLines);
        return CadAnswer::Done;
    }
    // MicroStation's own macro numbers vertices from its arrays' lower bound (1) and names levels and
    // file positions; the automation routes number from 0.
    const bool macroRoute = t == cadUstn7 || (t == cadUstn8 && s.platform.CadVersionNumber < kUstnConnectVersion);
    const int base = macroRoute ? 1 : 0;
    const QString lastLayer = Elements.empty() ? QString() : Elements.back().Layer;
    QStringList lines;
    for (size_t i = 0; i < Elements.size(); ++i) {
        const Element& e = Elements[i];
        // Scope 1 keeps the selected elements. Scope 2 keeps those on the layer of the last
        // element, but only on the automation routes; the macro route exports every layer for it.
        if ((scope == 1 && !e.Selected) || (scope == 2 && !macroRoute && e.Layer != lastLayer))
            continue;
        const QString level = macroRoute ? e.Layer : QStringLiteral("0");
        const QString id = macroRoute ? QString::number(e.FilePos) : e.Id;
        // A line gives two vertex records, numbered 1 and 2 on the macro route and 0 and 1
        // otherwise. Both carry the same identity, which ties them together.
        if (kind == 1 && e.Kind == ElementKind::Line) {
            lines << exchange::PointsVertexLine(base, e.x1, e.y1, e.z1, level, id)
                  << exchange::PointsVertexLine(base + 1, e.x2, e.y2, e.z2, level, id);
        } else if (kind == 2 && e.Kind == ElementKind::Text) {
            // A text takes two lines in the file, its position record and then its wording, so the
            // pair must stay together and in this order.
            lines << exchange::PointsPositionLine(e.x1, e.y1, e.z1, level, id) << e.Text;
        }
    }
    if (lines.isEmpty())
        return CadAnswer::Done;
    // The name is made only once there is something to write, so an export without matches leaves
    // no file behind.
    path = PointsFilePath();
    exchange::WriteLines(path, lines);
    return CadAnswer::Done;
}
