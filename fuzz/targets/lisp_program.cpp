// The simulated CAD's AutoLISP: the input typed into the AutoCAD family's command line and loaded as a
// program file. Files the program opens stay inside the fuzzer's own folder; steps are bounded.
#include "cadsim/CommandLine.h"
#include "cadsim/Simulator.h"
#include "fuzz/FuzzSupport.h"

#include <QDir>
#include <QFileInfo>

namespace {

cadsim::Simulator& Cad(const QString& folder)
{
    static cadsim::Simulator* sim = [&] {
        std::optional<cadsim::Profile> profile = cadsim::FindProfile(QStringLiteral("ACAD"), QString());
        auto* s = new cadsim::Simulator(profile.value_or(cadsim::Profile{}));
        s->RunScript(QStringLiteral("document C:\\dwg\\plan.dwg\nvariable SECURELOAD 0\n"
                                    "element LINE handle=1A points=0,0,0;10,5,0 xdata=VELT|1000:a|1011:1,2,0\n"
                                    "element POLYLINE handle=1B points=1,1,0;2,2,0\n"
                                    "element INSERT handle=1C block=B points=3,4,0 attribs=NR=1\n"
                                    "raster C:\\r\\m.tif 0 0 10 10 handle=2A\n"));
        s->commandLine()->lisp().SetStepLimit(20000);
        s->commandLine()->lisp().SetFileGuard([folder](const QString& path) {
            return QFileInfo(path).absoluteFilePath().startsWith(QDir(folder).absolutePath() + QLatin1Char('/'));
        });
        return s;
    }();
    return *sim;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file = fuzz::InputFile(data, size, QStringLiteral("program.lsp"));
    cadsim::Simulator& sim = Cad(QFileInfo(file).absolutePath());
    sim.input().Clear();
    sim.RunScript(QStringLiteral("point 1 2 0\nmotion 3 4 0\npick 1A\nenter\n"));
    cadsim::CommandLine& line = *sim.commandLine();
    line.Feed(QStringLiteral("\x1b(load \"") + file.chopped(4) + QStringLiteral("\")\r"));
    line.Feed(fuzz::Bytes(data, size));
    line.Feed(QStringLiteral("\x1b"));
    sim.journal().Clear();
    return 0;
}
