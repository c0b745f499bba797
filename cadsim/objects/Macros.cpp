#include "cadsim/objects/Macros.h"

#include "cadsim/objects/AcadRasters.h"

#include "cadsim/objects/Common.h"
#include "cadsim/objects/GridMacro.h"
#include "cadsim/objects/UstnRasterMacros.h"
#include "platform/automation/HResult.h"
#include "platform/os/SafeSave.h"
#include "platform/os/TempFolder.h"
#include "platform/os/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <charconv>
#include <span>

namespace cadsim {

namespace {

using automation::Error;

constexpr automation::HResult kFailure = automation::E_FAIL;

// A number as VBA's Print writes a double: the shortest form, "." as separator, no ".0" for whole values.
QString VbaNumber(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, static_cast<int>(r.ptr - buf));
}

// Whether the script asked for garbage in the answers of this macro (by its full or its procedure name).
bool Garbled(const SimState& sim, const QString& macro)
{
    return sim.faults.IsGarbage(macro) || sim.faults.IsGarbage(macro.mid(macro.lastIndexOf(QLatin1Char('.')) + 1));
}

void VbaCheck(SimState& sim, const QString& macro)
{
    WriteExchangeFile(sim, QStringLiteral("Hookplane_chk.tmp"), {QStringLiteral("1")}, Garbled(sim, macro));
}

void GetDrawingBoundingBox(SimState& sim, const QString& macro)
{
    QStringList lines{QStringLiteral("0")};
    if (const auto box = sim.drawing.Extents())
        lines = {QStringLiteral("1"), VbaNumber(box->first.y), VbaNumber(box->first.x), VbaNumber(box->second.y),
                 VbaNumber(box->second.x)};
    WriteExchangeFile(sim, QStringLiteral("Hookplane_out.tmp"), lines, Garbled(sim, macro));
    WriteExchangeFile(sim, QStringLiteral("Hookplane_end.tmp"), {});
}

// Fixed-point text with the given decimals and "." (the exchange files' F6 and F8).
QString Fixed(double v, int decimals)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return QString::fromLatin1(buf, static_cast<int>(r.ptr - buf));
}

// The request lines of "Hookplane_in.tmp" when its first line is the command word, else none.
QStringList Request(const char* command)
{
    QString text;
    if (!os::ReadTextFile(os::PrivateTempDir() + QStringLiteral("Hookplane_in.tmp"), text))
        return {};
    const QStringList lines = os::SplitLines(text);
    return !lines.isEmpty() && lines[0] == QLatin1String(command) ? lines : QStringList();
}

// The raster the scripted user picks: "pick N" is the N-th raster of the drawing, "pick NAME" the one
// whose file is named so; anything else picks none.
const Raster* PickedRaster(SimState& sim)
{
    const InputEvent e = sim.input.Take();
    const Document* d = sim.drawing.Active();
    if (e.kind != InputEvent::Kind::Pick || !d)
        return nullptr;
    bool number = false;
    const int n = e.text.toInt(&number);
    for (size_t i = 0; i < d->rasters.size(); ++i) {
        const QString name = FileNameOf(d->rasters[i].path);
        if ((number && static_cast<size_t>(n) == i + 1) || (!number && name.compare(e.text, Qt::CaseInsensitive) == 0))
            return &d->rasters[i];
    }
    return nullptr;
}

// Asks the user for a raster and answers its description in the file the request names.
void GetRasterUser(SimState& sim, const QString& macro)
{
    const QStringList request = Request("GetRasterUser");
    // Only an answer file in the private temporary folder is written.
    if (request.size() < 2 || !os::IsPathInside(request[1], os::PrivateTempDir()))
        return;
    QStringList answer{QStringLiteral("_none")};
    if (const Raster* r = PickedRaster(sim))
        answer = {r->path, Fixed(r->x, 6), Fixed(r->y, 6), Fixed(r->height, 6), Fixed(r->width, 6), Fixed(r->rotation, 8),
                  sim.drawing.Active()->fullName};
    WriteFileLines(sim, QDir::cleanPath(QFileInfo(request[1]).absoluteFilePath()), answer, Garbled(sim, macro));
    WriteExchangeFile(sim, QStringLiteral("Hookplane_end.tmp"), {});
}

// Journals the grid request, then draws the grid.
void DrawGrid(SimState& sim, const QString& name)
{
    const QStringList request = Request("DrawGrid");
    if (!request.isEmpty())
        sim.journal.Add(QStringLiteral("grid ") + QuoteText(request.mid(1).join(QLatin1Char('|'))));
    PlayDrawGrid(sim, name);
}

struct Macro {
    const char* procedure;
    void (*play)(SimState&, const QString& name);
};

// Procedures of the drawing module ("ThisDrawing", on ZwCAD "ThisDocument").
constexpr Macro kDrawingMacros[] = {
    {"VbaCheck", VbaCheck},
    {"GetDrawingBoundingBox", GetDrawingBoundingBox},
    {"GetRasterUser", GetRasterUser},
    {"DrawGrid", DrawGrid},
    {"AddCadApp", PlayAddCadApp},
    {"AttachRaster", PlayAcadAttachRaster},
    {"DetachRaster", PlayAcadDetachRaster},
};

// The product check of the MicroStation project: its answer names the product.
void UstnCheck(SimState& sim, const QString& macro)
{
    WriteExchangeFile(sim, QStringLiteral("Sheetsmith_out.tmp"), {QStringLiteral("Divudaz")}, Garbled(sim, macro));
}

// Procedures of the MicroStation project's module "ReraviVaze".
constexpr Macro kReraviVazeMacros[] = {
    {"UstnCheck", UstnCheck},
    {"GenerateRasterList3", PlayGenerateRasterList3},
    {"attach_raster", PlayAttachRaster},
    {"del_raster", PlayDelRaster},
    {"GetRaster", PlayGetRaster},
    {"SetRedrRas", PlaySetRedrRas},
};

bool SamePath(const QString& a, const QString& b)
{
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

} // namespace

void WriteExchangeFile(SimState& sim, const QString& name, const QStringList& lines, bool garbage)
{
    WriteFileLines(sim, os::PrivateTempDir() + name, lines, garbage);
}

void WriteFileLines(SimState& sim, const QString& path, const QStringList& lines, bool garbage)
{
    QByteArray bytes;
    if (garbage)
        bytes = QByteArray("\x01\xFF#garbage\x7F\r\n%%\xA0\xA0 12,,3\r\n", 24);
    else
        for (const QString& line : lines)
            bytes += os::ToCp1250(line) + "\r\n";
    QString error;
    if (os::WriteFileChecked(path, bytes, &error))
        sim.NoteFileWritten(path);
    else
        sim.journal.Add(QStringLiteral("file %1 not written: %2").arg(QFileInfo(path).fileName(), error));
}

void LoadProject(SimState& sim, const QString& path)
{
    if (!QFileInfo(path).isFile())
        throw Error(kFailure, QStringLiteral("Cannot load the VBA project %1: no such file").arg(path));
    for (const QString& loaded : sim.loadedProjects)
        if (SamePath(loaded, path))
            return;
    sim.loadedProjects << path;
}

void UnloadProject(SimState& sim, const QString& path)
{
    for (qsizetype i = 0; i < sim.loadedProjects.size(); ++i)
        if (SamePath(sim.loadedProjects[i], path)) {
            sim.loadedProjects.removeAt(i);
            return;
        }
}

void RunMacro(SimState& sim, const QString& name)
{
    QString macro = name.trimmed();
    // "Module.Procedure argument": the macro gets its name with the argument.
    QString argument;
    static const QRegularExpression withArgument(QStringLiteral("^((?:\\w+\\.)?\\w+) (.*)$"));
    if (const QRegularExpressionMatch m = withArgument.match(macro); m.hasMatch())
        macro = m.captured(1), argument = QLatin1Char(' ') + m.captured(2);
    const qsizetype bang = macro.lastIndexOf(QLatin1Char('!'));
    if (bang >= 0) {
        LoadProject(sim, macro.left(bang));
        macro = macro.mid(bang + 1);
    }
    if (sim.loadedProjects.isEmpty())
        throw Error(kFailure, QStringLiteral("Macro not found: %1 (no VBA project is loaded)").arg(name));
    const qsizetype dot = macro.lastIndexOf(QLatin1Char('.'));
    const QString module = dot >= 0 ? macro.left(dot) : QString();
    const QString procedure = macro.mid(dot + 1);
    const bool moduleOk = module.isEmpty() || module.compare(QLatin1String("ThisDrawing"), Qt::CaseInsensitive) == 0 ||
                          module.compare(QLatin1String("ThisDocument"), Qt::CaseInsensitive) == 0;
    const bool reravi = module.compare(QLatin1String("ReraviVaze"), Qt::CaseInsensitive) == 0;
    for (const Macro& m : reravi ? std::span<const Macro>(kReraviVazeMacros) : std::span<const Macro>(kDrawingMacros)) {
        if (!(moduleOk || reravi) || procedure.compare(QLatin1String(m.procedure), Qt::CaseInsensitive) != 0)
            continue;
        if (sim.profile.vba == Profile::Vba::Failing) {
            sim.journal.Add(QStringLiteral("macro %1 blocked").arg(macro));
            return;
        }
        sim.journal.Add(QStringLiteral("macro %1").arg(macro));
        m.play(sim, macro + argument);
        return;
    }
    throw Error(kFailure, QStringLiteral("Macro not found: %1").arg(name));
}

} // namespace cadsim
