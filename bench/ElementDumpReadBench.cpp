// The element dump readers on dumps of a million elements (an entity dump of lines and an element
// dump of line strings), beside a plain split of the same bytes into lines: seconds, peak resident
// memory above the start of each phase, and the dump's size. Argument: the element count.
#include "bench/BenchMemory.h"
#include "cadexchange/elements/LispEntityDump.h"
#include "cadexchange/elements/UstnElementDump.h"

#include <QByteArray>
#include <QList>
#include <cstdio>
#include <cstdlib>

namespace {

QByteArray EntityDump(int count)
{
    QByteArray d;
    d.reserve(qsizetype(count) * 120);
    for (int i = 0; i < count; ++i) {
        d += "-1\n<Entity name: " + QByteArray::number(0x1000 + i, 16) + ">\n0\nLINE\n5\n" + QByteArray::number(0x1000 + i, 16) +
             "\n8\nL" + QByteArray::number(i % 17) + "\n10\n(" + QByteArray::number(i) + ".000000 2.500000 0.000000)\n11\n(" +
             QByteArray::number(i + 1) + ".000000 3.500000 0.000000)\n";
    }
    return d;
}

QByteArray ElementDump(int count)
{
    QByteArray d;
    d.reserve(qsizetype(count) * 200);
    for (int i = 0; i < count; ++i) {
        d += "StartElement\n 0\nType\n 4\nTypeName\nLineString\nFilePos\n " + QByteArray::number(i * 64) +
             "\nLevelName\nL1\nColor\n 3\nPtCount\n 3\n";
        for (int k = 0; k < 3; ++k)
            d += "Vertex\n " + QByteArray::number(i + k) + "\n 2.5\n 0\n";
        d += "EndElement\n 0\n";
    }
    return d;
}

void Report(const char* what, const bench::Phase& p, qsizetype bytes, int count)
{
    std::printf("%-28s %8.3f s  %8.1f MB peak  %7.1f MB dump  %d elements\n", what, p.seconds, p.peakMb, double(bytes) / 1e6, count);
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000000;
    for (const auto& [name, make, entityDump] : {std::tuple{"entity dump", &EntityDump, true}, {"element dump", &ElementDump, false}}) {
        const QByteArray data = make(count);
        qsizetype lines = 0;
        const bench::Phase split = bench::Measure([&] { lines = data.split('\n').size(); });
        int read = 0;
        const bench::Phase reader = bench::Measure([&] {
            const auto list = entityDump ? elements::ReadLispEntityDumpData(data, QStringLiteral("bench"))
                                         : elements::ReadUstnElementDumpData(data, QStringLiteral("bench"));
            read = list ? list->Count() : 0;
        });
        Report((std::string(name) + ": line split").c_str(), split, data.size(), int(lines));
        Report((std::string(name) + ": reader").c_str(), reader, data.size(), read);
    }
    return 0;
}
