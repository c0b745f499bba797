/*
 * Plays macros that talk through text files: a request comes from a file in the private temporary
 * folder or from the macro's own argument, is applied to the active document's rasters, and is
 * answered by a file or a journal line. Sheetsmith_out.tmp serves both ways: the list and get
 * macros write it, the attach and delete macros read it, so an answer must be read before the next
 * request replaces it. Attaching and detaching go through UstnAttach and UstnDetach, which do
 * their own journalling.
 */
#include "cadsim/objects/UstnRasterMacros.h"

#include "cadsim/objects/Common.h"
#include "cadsim/objects/Macros.h"
#include "cadsim/objects/UstnRasters.h"
#include "platform/os/TempFolder.h"
#include "platform/os/TextCodec.h"

#include <charconv>

namespace cadsim {

namespace {

QString Fixed(double v, int decimals)
{
    // std::to_chars ignores the locale, so the separator is a dot, which Description counts on
    // when it swaps in a comma.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return QString::fromLatin1(buf, static_cast<int>(r.ptr - buf));
}

QStringList Lines(const char* name)
{
    QString text;
    if (!os::ReadTextFile(os::PrivateTempDir() + QLatin1String(name), text))
        return {};
    return os::SplitLines(text);
}

// A number as VBA's Val reads the request: "." or "," as separator; nullopt for anything else.
std::optional<double> Number(QString text)
{
    bool ok = false;
    // A thousands separator fails: "1,234.5" becomes "1.234.5", which is no number, while "12,5"
    // gives 12.5.
    const double v = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

QString Unquoted(const QString& s)
{
    const QString t = s.trimmed();
    // The size test stops a lone quote from counting as both the opening and the closing one.
    return t.size() >= 2 && t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"')) ? t.mid(1, t.size() - 2) : t;
}

// The macro's name with its module and without its arguments, and without the module.
std::pair<QString, QString> MacroNames(const QString& macro)
{
    const QString name = macro.section(QLatin1Char(' '), 0, 0);
    // "Mod.GetRaster 3" gives "Mod.GetRaster" and "GetRaster"; without a dot lastIndexOf returns
    // -1, so both names are the same.
    return {name, name.mid(name.lastIndexOf(QLatin1Char('.')) + 1)};
}

// Six lines in the order PlayAttachRaster reads them, height before width. A fault set for either
// form of the macro's name puts the numbers in quotes with a comma: 12.5 becomes "12,500000".
QStringList Description(const SimState& sim, const QString& macro, const Raster& r)
{
    const auto [name, bare] = MacroNames(macro);
    const bool quoted = sim.faults.QuotesNumbers(name) || sim.faults.QuotesNumbers(bare);
    const auto number = [quoted](double v, int decimals) {
        return quoted ? QLatin1Char('"') + Fixed(v, decimals).replace(QLatin1Char('.'), QLatin1Char(',')) + QLatin1Char('"')
                      : Fixed(v, decimals);
    };
    return {r.path, number(r.x, 6), number(r.y, 6), number(r.height, 6), number(r.width, 6), number(r.rotation, 8)};
}

bool Garbled(const SimState& sim, const QString& macro)
{
    const auto [name, bare] = MacroNames(macro);
    return sim.faults.IsGarbage(name) || sim.faults.IsGarbage(bare);
}

void Refuse(SimState& sim, const QString& macro, const QString& why)
{
    sim.journal.Add(QStringLiteral("macro %1 refused: %2").arg(macro, why));
}

} // namespace

void PlayGenerateRasterList3(SimState& sim, const QString& macro)
{
    QStringList lines;
    if (const Document* d = sim.drawing.Active())
        for (const Raster& r : d->rasters)
            lines << Description(sim, macro, r) << QStringLiteral("%1 %2").arg(r.columns).arg(r.rows);
    WriteExchangeFile(sim, QStringLiteral("Sheetsmith_out.tmp"), lines, Garbled(sim, macro));
}

void PlayAttachRaster(SimState& sim, const QString& macro)
{
    const QStringList request = Lines("Sheetsmith_out.tmp");
    if (request.size() < 6)
        return Refuse(sim, macro, QStringLiteral("no request"));
    std::optional<double> v[5];
    for (int i = 0; i < 5; ++i)
        if (!(v[i] = Number(request[i + 1])))
            return Refuse(sim, macro, QStringLiteral("line %1 is no number").arg(i + 2));
    Raster r;
    r.path = request[0];
    // Zero for both height and width makes UstnAttach look for a world file instead.
    r.x = *v[0], r.y = *v[1], r.height = *v[2], r.width = *v[3], r.rotation = *v[4];
    if (!UstnAttach(sim, std::move(r)))
        Refuse(sim, macro, QStringLiteral("cannot attach ") + request[0]);
}

void PlayDelRaster(SimState& sim, const QString& macro)
{
    const QStringList request = Lines("Sheetsmith_out.tmp");
    Document* d = sim.drawing.Active();
    if (request.isEmpty() || !d)
        return Refuse(sim, macro, QStringLiteral("no request"));
    const QString path = Unquoted(request[0]);
    // Runs from the last raster down, so a detach does not shift the indices still to be visited.
    for (size_t i = d->rasters.size(); i-- > 0;)
        if (d->rasters[i].path.compare(path, Qt::CaseInsensitive) == 0)
            UstnDetach(sim, i);
}

void PlayGetRaster(SimState& sim, const QString& macro)
{
    const QStringList request = Lines("Sheetsmith_in.tmp");
    const Document* d = sim.drawing.Active();
    bool ok = false;
    // The position counts from 1. An empty request leaves ok false, and a refusal leaves the
    // earlier answer file as it was.
    const int position = request.isEmpty() ? 0 : request[0].trimmed().toInt(&ok);
    if (!d || !ok || position < 1 || static_cast<size_t>(position) > d->rasters.size())
        return Refuse(sim, macro, QStringLiteral("no raster at that position"));
    WriteExchangeFile(sim, QStringLiteral("Sheetsmith_out.tmp"), Description(sim, macro, d->rasters[static_cast<size_t>(position - 1)]),
                      Garbled(sim, macro));
}

void PlaySetRedrRas(SimState& sim, const QString& macro)
{
    // Takes everything after the first space, so a path with spaces stays whole.
    const QString path = macro.section(QLatin1Char(' '), 1).trimmed();
    if (const Document* d = sim.drawing.Active())
        for (const Raster& r : d->rasters)
            if (r.path.compare(path, Qt::CaseInsensitive) == 0)
                sim.journal.Add(QStringLiteral("raster redrawn ") + QuoteText(r.path));
}

} // namespace cadsim
