// The grid rule stated once more, for ezdxf to check a drawing's DXF against, outside any CAD's code.
#pragma once

#include "calibration/tests/ToolRun.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

inline bool PythonHas(const char* module)
{
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) &&
           QProcess::execute(QStringLiteral("/usr/bin/python3"),
                             {QStringLiteral("-c"), QStringLiteral("import ") + QLatin1String(module)}) == 0;
}

// ezdxf audits the drawing and checks every element against the grid rule stated here once more: nodes
// xmin + i s, ymin + j s (CAD x the easting), crosses of arms s / 20, texts prefix + 1, 2, 3, ... row by row,
// and each sheet's name of height 50 at its centre with its frame.
inline const char* kDxfCheck = R"PY(
import sys, json, math, ezdxf
doc = ezdxf.readfile(sys.argv[1])
p = json.loads(sys.argv[2])
auditor = doc.audit()
s = p["s"]
rows = int(math.floor((p["xmax"] - p["xmin"]) / s + 1e-9)) + 1
cols = int(math.floor((p["ymax"] - p["ymin"]) / s + 1e-9)) + 1
nodes = [(p["ymin"] + j * s, p["xmin"] + i * s) for i in range(rows) for j in range(cols)]
def key(*v): return tuple(round(x, 6) for x in v)
want_lines, want_texts = [], []
for (e, n) in nodes:
    a = s / 20
    want_lines += [key(e, n, e, n - a), key(e, n, e, n + a), key(e, n, e - a, n), key(e, n, e + a, n)]
for k, (e, n) in enumerate(nodes):
    want_texts.append((p["prefix"] + str(k + 1), key(e, n), None))
for sh in p["sheets"]:
    x, y, x2, y2 = sh["X"], sh["Y"], sh["X"] + sh["DX"], sh["Y"] + sh["DY"]
    want_texts.append((sh["name"], key(y + sh["DY"] / 2, x + sh["DX"] / 2), 50.0))
    want_lines += [key(y, x, y2, x), key(y2, x, y2, x2), key(y2, x2, y, x2), key(y, x2, y, x)]
msp = doc.modelspace()
got_lines = [key(l.dxf.start.x, l.dxf.start.y, l.dxf.end.x, l.dxf.end.y) for l in msp.query("LINE")]
got_texts = [(t.dxf.text, key(t.dxf.insert.x, t.dxf.insert.y), t.dxf.height) for t in msp.query("TEXT")]
def same_frames(got, want):
    norm = lambda l: tuple(sorted([l[:2], l[2:]]))
    return sorted(map(norm, got)) == sorted(map(norm, want))
texts_ok = sorted((t, k) for t, k, _ in got_texts) == sorted((t, k) for t, k, _ in want_texts) and all(
    h == 50.0 for (t, k, h) in got_texts if t in [w[0] for w in want_texts if w[2]])
print(json.dumps({"errors": len(auditor.errors), "lines": same_frames(got_lines, want_lines),
                  "texts": texts_ok, "nlines": len(got_lines), "ntexts": len(got_texts)}))
)PY";

// Runs the check on the DXF file with the grid's parameters (s, xmin, ymin, xmax, ymax, prefix, sheets).
inline QJsonObject CheckGridDxf(const QString& dxf, const QJsonObject& params)
{
    return QJsonDocument::fromJson(RunTool(QStringLiteral("/usr/bin/python3"),
                                           {QStringLiteral("-c"), QString::fromUtf8(kDxfCheck), dxf,
                                            QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact))}))
        .object();
}
