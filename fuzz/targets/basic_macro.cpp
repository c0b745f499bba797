// The simulated MicroStation's BASIC: compiling and running any text over a small design file with
// scripted input must end (step, depth and nesting limits) without a crash; files only in its folder.
#include "cadsim/basic/Macro.h"
#include "fuzz/FuzzSupport.h"
#include "platform/os/TextCodec.h"

#include <QFileInfo>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    static const QString folder = QFileInfo(fuzz::InputFile(nullptr, 0, QStringLiteral("macro.bas"))).absolutePath();
    cadsim::SimState sim;
    sim.drawing.Open(QStringLiteral("C:/dgn/plan.dgn"));
    cadsim::Element line;
    line.type = QStringLiteral("LINE");
    line.layer = QStringLiteral("Roads");
    line.points = {{0, 0, 0}, {10, 5, 0}};
    sim.drawing.Add(line);
    cadsim::Element cell;
    cell.type = QStringLiteral("CELL");
    cell.block = QStringLiteral("PKT");
    cell.points = {{5, 5, 0}};
    cell.ustn.components = {line, line};
    sim.drawing.Add(cell);
    sim.drawing.Active()->selection = QStringList{sim.drawing.Active()->elements[0].handle};
    sim.input.Push({cadsim::InputEvent::Kind::Point, {1, 2, 3}, 1, {}, 0});
    sim.input.Push({cadsim::InputEvent::Kind::Pick, {}, 1, sim.drawing.Active()->elements[1].handle, 0});
    sim.input.Push({cadsim::InputEvent::Kind::Typed, {}, 1, QStringLiteral("PLACE LINE"), 0});
    cadsim::basic::UstnSession session; // keyins go nowhere
    cadsim::basic::RunLimits limits;
    limits.maxSteps = 20000;
    limits.maxDepth = 64;
    limits.maxOutputBytes = 1 << 20;
    limits.fileRoot = folder;
    QString source = os::DecodeText(fuzz::Bytes(data, size));
    source.replace(QStringLiteral("{DIR}"), folder);
    cadsim::basic::RunMacroSource(sim, session, source, QStringLiteral("fuzz.bas"), limits);
    return 0;
}
