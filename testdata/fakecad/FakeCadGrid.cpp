// The fake CAD's side of the grid generator: blocks from the block folder, undo groups, failing calls,
// the CAD-side macro "ThisDrawing.DrawGrid" played from its parameter file, and the drawing as a DXF.
#include "testdata/fakecad/FakeCad.h"

#include "cadlink/CadLink.h"
#include "platform/os/FileNumbers.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <cmath>

// Plays the grid generator's requests into Elements, takes them back by undo groups and writes
// them out as DXF. PlayGridRequest reads the fields in GridRequest, which must be filled before,
// and adds blocks, crosses or numbered texts node by node. Undo cuts Elements back to the size
// noted in the newest mark: with marks 0 and 5 and eight elements, the first five stay. That works
// because new elements are appended at the end. DrawingDxf reads the same list without changing
// it.
void FakeCad::Undo()
{
    Log(QStringLiteral("Undo"));
    if (undoMarks_.empty())
        return;
    const size_t first = undoMarks_.back();
    undoMarks_.pop_back();
    if (first < Elements.size())
        Elements.erase(Elements.begin() + std::ptrdiff_t(first), Elements.end());
}

// Only notes which call is to fail and at which count; a second request replaces the first.
void FakeCad::FailCall(const QString& call, int n)
{
    failCall_ = call;
    failAt_ = n;
}

// Compares names without regard to case and returns the absolute path of the first dwg or dxf file
// that fits, or an empty string. The complete base name is used, so "post.v2.dwg" answers to
// "post.v2", not to "post".
QString FakeCad::BlockFileFor(const QString& name) const
{
    const QString folder = CadLink().drawing.BlockFolder;
    // QDir takes an empty path as the working directory, so without this test blocks would be
    // looked up there.
    if (folder.isEmpty())
        return {};
    const QDir dir(folder);
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files)) {
        const QString suffix = info.suffix().toLower();
        if ((suffix == QLatin1String("dwg") || suffix == QLatin1String("dxf")) &&
            info.completeBaseName().compare(name, Qt::CaseInsensitive) == 0)
            return info.absoluteFilePath();
    }
    return {};
}

// The CAD-side macro: kind, step, xmin, ymin, xmax, ymax, block, prefix, break file. It numbers the nodes
// 1, 2, 3, ... and looks for the break file after every fifth node.
void FakeCad::PlayGridRequest()
{
    // Nine fields are needed because the code below reads up to index 8. A request that is short
    // or has an unreadable number draws nothing.
    if (GridRequest.size() < 9)
        return;
    std::optional<double> v[5];
    for (int i = 0; i < 5; ++i)
        v[i] = os::ParseFileDouble(GridRequest[1 + i]);
    const std::optional<int64_t> kind = os::ParseFileInt(GridRequest[0]);
    // The step is a divisor in count, so zero must be turned away here as well as negative values.
    if (!kind || !v[0] || !v[1] || !v[2] || !v[3] || !v[4] || *v[0] <= 0)
        return;
    const double s = *v[0], xmin = *v[1], ymin = *v[2], xmax = *v[3], ymax = *v[4];
    const QString block = GridRequest[6], prefix = GridRequest[7], breakFile = GridRequest[8];
    // Counts the nodes with both ends included: 0 to 10 at step 2.5 gives 4 + 1 = 5. The small
    // addition absorbs rounding: 0.3 / 0.1 comes out just under 3, and without it the last node
    // would be lost. A reversed range gives 0 nodes.
    const auto count = [s](double lo, double hi) { return hi < lo ? 0 : int64_t(std::floor((hi - lo) / s + 1e-9)) + 1; };
    const int64_t rows = count(xmin, xmax), cols = count(ymin, ymax);
    const QString layer = CadLink().drawing.CurrentLevel;
    int64_t number = 1;
    for (int64_t r = 0; r < rows; ++r) {
        const double X = xmin + double(r) * s;
        // The inner loop runs along Y, so the numbers rise along Y first and then go on at the
        // next X.
        for (int64_t c = 0; c < cols; ++c) {
            const double Y = ymin + double(c) * s, a = s / 20;
            if (*kind == 0) {
                Element e;
                e.Kind = ElementKind::Block;
                e.Id = NewHandle();
                e.Layer = layer;
                // Elements hold CAD axes, so the grid's Y goes into x1 and its X into y1; the line
                // and text calls below swap them in the same way.
                e.x1 = Y, e.y1 = X;
                e.Text = block;
                e.FilePos = nextFilePos_++;
                Elements.push_back(e);
            } else if (*kind == 1) {
                // Four arms leave the node, each a twentieth of the step: at step 100 they are 5
                // long and the cross spans 10.
                AddLine(layer, Y, X, 0, Y, X - a, 0);
                AddLine(layer, Y, X, 0, Y, X + a, 0);
                AddLine(layer, Y, X, 0, Y - a, X, 0);
                AddLine(layer, Y, X, 0, Y + a, X, 0);
            } else if (*kind == 2) {
                AddText(layer, Y, X, 0, prefix + QString::number(number));
            }
            // Counted for each node whatever the kind. As the test follows the increment, the
            // break file is looked for after nodes 4, 9, 14 and so on; nodes drawn up to then stay
            // in the drawing.
            ++number;
            if (number % 5 == 0 && QFileInfo::exists(breakFile))
                return;
        }
    }
}

namespace {

// Writes one DXF group: the code on a line of its own, then the value on the next.
void Pair(QByteArray& out, int code, const QString& value)
{
    out += QByteArray::number(code) + "\r\n" + value.toUtf8() + "\r\n";
}

void Pair(QByteArray& out, int code, double value)
{
    // 17 significant digits let a double be read back unchanged; 0.1 is therefore written as
    // 0.10000000000000001.
    Pair(out, code, QString::number(value, 'g', 17));
}

// Serves both the layer table and the entities, so that an element without a layer refers to a
// layer that the table defines.
QString LayerName(const QString& layer)
{
    return layer.isEmpty() ? QStringLiteral("0") : layer;
}

} // namespace

// Goes through the elements twice: first to collect layers and blocks, since the tables and the
// block section come before the entities that refer to them, then to write the entities.
QByteArray FakeCad::DrawingDxf() const
{
    QStringList layers{QStringLiteral("0")};
    QStringList blocks;
    for (const Element& e : Elements) {
        if (!layers.contains(LayerName(e.Layer)))
            layers << LayerName(e.Layer);
        if (e.Kind == ElementKind::Block && !blocks.contains(e.Text))
            blocks << e.Text;
    }
    QByteArray out;
    Pair(out, 0, QStringLiteral("SECTION"));
    Pair(out, 2, QStringLiteral("HEADER"));
    Pair(out, 9, QStringLiteral("$ACADVER"));
    Pair(out, 1, QStringLiteral("AC1009"));
    Pair(out, 0, QStringLiteral("ENDSEC"));
    Pair(out, 0, QStringLiteral("SECTION"));
    Pair(out, 2, QStringLiteral("TABLES"));
    Pair(out, 0, QStringLiteral("TABLE"));
    Pair(out, 2, QStringLiteral("LTYPE"));
    Pair(out, 70, QStringLiteral("1"));
    Pair(out, 0, QStringLiteral("LTYPE"));
    Pair(out, 2, QStringLiteral("CONTINUOUS"));
    Pair(out, 70, QStringLiteral("0"));
    Pair(out, 3, QStringLiteral("Solid line"));
    Pair(out, 72, QStringLiteral("65"));
    Pair(out, 73, QStringLiteral("0"));
    Pair(out, 40, 0.0);
    Pair(out, 0, QStringLiteral("ENDTAB"));
    Pair(out, 0, QStringLiteral("TABLE"));
    Pair(out, 2, QStringLiteral("LAYER"));
    // The table states its number of layers ahead of them, so the list must be complete here.
    // Layer "0" is in it even for an empty drawing.
    Pair(out, 70, QString::number(layers.size()));
    for (const QString& layer : layers) {
        Pair(out, 0, QStringLiteral("LAYER"));
        Pair(out, 2, layer);
        Pair(out, 70, QStringLiteral("0"));
        Pair(out, 62, QStringLiteral("7"));
        Pair(out, 6, QStringLiteral("CONTINUOUS"));
    }
    Pair(out, 0, QStringLiteral("ENDTAB"));
    Pair(out, 0, QStringLiteral("ENDSEC"));
    Pair(out, 0, QStringLiteral("SECTION"));
    Pair(out, 2, QStringLiteral("BLOCKS"));
    // Each block gets an empty definition, BLOCK followed at once by ENDBLK, just so that the
    // INSERT entities find their name.
    for (const QString& block : blocks) {
        Pair(out, 0, QStringLiteral("BLOCK"));
        Pair(out, 8, QStringLiteral("0"));
        Pair(out, 2, block);
        Pair(out, 70, QStringLiteral("0"));
        Pair(out, 10, 0.0);
        Pair(out, 20, 0.0);
        Pair(out, 30, 0.0);
        Pair(out, 3, block);
        Pair(out, 0, QStringLiteral("ENDBLK"));
        Pair(out, 8, QStringLiteral("0"));
    }
    Pair(out, 0, QStringLiteral("ENDSEC"));
    Pair(out, 0, QStringLiteral("SECTION"));
    Pair(out, 2, QStringLiteral("ENTITIES"));
    for (const Element& e : Elements) {
        const QString layer = LayerName(e.Layer);
        switch (e.Kind) {
        case ElementKind::Line:
            Pair(out, 0, QStringLiteral("LINE"));
            Pair(out, 8, layer);
            Pair(out, 10, e.x1), Pair(out, 20, e.y1), Pair(out, 30, e.z1);
            Pair(out, 11, e.x2), Pair(out, 21, e.y2), Pair(out, 31, e.z2);
            break;
        case ElementKind::Text:
            Pair(out, 0, QStringLiteral("TEXT"));
            Pair(out, 8, layer);
            Pair(out, 10, e.x1), Pair(out, 20, e.y1), Pair(out, 30, e.z1);
            // A text without a positive height gets height 1.
            Pair(out, 40, e.TextHeight > 0 ? e.TextHeight : 1.0);
            Pair(out, 1, e.Text);
            Pair(out, 50, e.Angle);
            break;
        case ElementKind::Block:
            Pair(out, 0, QStringLiteral("INSERT"));
            Pair(out, 8, layer);
            Pair(out, 2, e.Text);
            Pair(out, 10, e.x1), Pair(out, 20, e.y1), Pair(out, 30, e.z1);
            Pair(out, 41, e.Scale), Pair(out, 42, e.Scale), Pair(out, 43, e.Scale);
            break;
        }
    }
    Pair(out, 0, QStringLiteral("ENDSEC"));
    Pair(out, 0, QStringLiteral("EOF"));
    return out;
}
