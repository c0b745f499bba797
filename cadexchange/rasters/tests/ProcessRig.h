// The raster tests' rig against the cadsim program in another process: the real link with its folders
// in a temporary tree, the program ended and the link taken down after each test, and the program's
// journal and drawing read through its control object.
#pragma once

#include "cadlink/tests/CadsimProcessTest.h"

#include <QElapsedTimer>
#include <QThread>
#include <vector>

namespace linktest {

class ProcessRig : public CadsimProcessTest {
protected:
    // The program's active drawing's rasters: placement, handle, file and the AutoCAD family's look.
    static std::vector<cadsim::Raster> Rasters()
    {
        std::vector<cadsim::Raster> rasters;
        for (const QString& line : os::SplitLines(automation::Get(CadsimControl(), QStringLiteral("Rasters")).toString())) {
            const QStringList f = line.split(u'|');
            if (f.size() < 10)
                continue;
            cadsim::Raster r;
            r.handle = f[0], r.path = f[1];
            r.x = f[2].toDouble(), r.y = f[3].toDouble(), r.width = f[4].toDouble(), r.height = f[5].toDouble();
            r.rotation = f[6].toDouble();
            r.look.color = f[7].toInt(), r.look.visible = f[8] == u"1", r.look.transparent = f[9] == u"1";
            rasters.push_back(std::move(r));
        }
        return rasters;
    }
    // Waits (bounded) until the program's drawing holds that many rasters: commands queued by a call
    // run after it.
    static std::vector<cadsim::Raster> RastersOnce(size_t count)
    {
        QElapsedTimer timer;
        timer.start();
        std::vector<cadsim::Raster> rasters = Rasters();
        while (rasters.size() != count && timer.elapsed() < 240000) {
            QThread::msleep(20);
            rasters = Rasters();
        }
        return rasters;
    }
};

} // namespace linktest
