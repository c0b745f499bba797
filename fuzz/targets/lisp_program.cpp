// The simulated CAD's AutoLISP: the input typed into the AutoCAD family's command line and loaded as a
// program file. Files the program opens stay inside the fuzzer's own folder; steps are bounded.
#include "cadsim/CommandLine.h"
#include "cadsim/Simulator.h"
#include "fuzz/FuzzSupport.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

namespace {

// A CAD of its own for each input, so that nothing one program makes (symbols, elements, open files)
// carries over to the next input or accumulates over a run.
std::unique_ptr<cadsim::Simulator> FreshCad(const QString& folder)
{
    static const cadsim::Profile profile =
        cadsim::FindProfile(QStringLiteral("ACAD"), QString()).value_or(cadsim::Profile{});
    auto sim = std::make_unique<cadsim::Simulator>(profile);
    sim->RunScript(QStringLiteral("document C:\\dwg\\plan.dwg\nvariable SECURELOAD 0\n"
                                  "element LINE handle=1A points=0,0,0;10,5,0 xdata=VELT|1000:a|1011:1,2,0\n"
                                  "element POLYLINE handle=1B points=1,1,0;2,2,0\n"
                                  "element INSERT handle=1C block=B points=3,4,0 attribs=NR=1\n"
                                  "raster C:\\r\\m.tif 0 0 10 10 handle=2A\n"
                                  "point 1 2 0\nmotion 3 4 0\npick 1A\nenter\n"));
    sim->commandLine()->lisp().SetStepLimit(20000);
    sim->commandLine()->lisp().SetFileGuard([folder](const QString& path) {
        return QFileInfo(path).absoluteFilePath().startsWith(QDir(folder).absolutePath() + QLatin1Char('/'));
    });
    return sim;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file = fuzz::InputFile(data, size, QStringLiteral("program.lsp"));
    const std::unique_ptr<cadsim::Simulator> sim = FreshCad(QFileInfo(file).absolutePath());
    cadsim::CommandLine& line = *sim->commandLine();
    line.Feed(QStringLiteral("\x1b(load \"") + file.chopped(4) + QStringLiteral("\")\r"));
    line.Feed(fuzz::Bytes(data, size));
    line.Feed(QStringLiteral("\x1b"));
    return 0;
}
