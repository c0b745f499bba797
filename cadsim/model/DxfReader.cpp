/*
 * Turns DXF text into an image placement in stages: lines become code/value pairs, pairs become
 * entities stamped with their section, and the first IMAGE is joined to its IMAGEDEF by handle.
 * ReadDxfImage puts file reading and decoding in front of these stages. A failure at one stage
 * comes back as nullopt and ends the chain.
 */
#include "cadsim/model/DxfReader.h"

#include "platform/os/TextCodec.h"

#include <QFile>
#include <algorithm>
#include <climits>
#include <cmath>

namespace cadsim {

namespace {

// A pixel count of the image to whole pixels; nullopt when it comes to none (or to more than an int holds).
std::optional<int> Pixels(const QString& value)
{
    const double d = value.toDouble();
    // Text that is not a number reads as 0 and is refused here too. The range is checked before
    // rounding so that the result fits an int: 0.5 becomes 1 and 639.7 becomes 640.
    if (!std::isfinite(d) || d < 0.5 || d >= double(INT_MAX))
        return std::nullopt;
    return static_cast<int>(std::lround(d));
}

} // namespace

std::optional<std::vector<DxfGroup>> DxfGroups(const QString& text)
{
    const QStringList lines = os::SplitLines(text);
    std::vector<DxfGroup> groups;
    groups.reserve(static_cast<size_t>(lines.size() / 2));
    for (qsizetype i = 0; i + 1 < lines.size(); i += 2) {
        bool ok = false;
        const int code = lines[i].trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
        groups.push_back({code, lines[i + 1]});
    }
    return groups;
}

QString DxfEntity::Value(int code) const
{
    // Searching from the back makes the last group win when a code is repeated.
    for (auto g = groups.rbegin(); g != groups.rend(); ++g)
        if (g->code == code)
            return g->value.trimmed();
    return {};
}

bool DxfEntity::Has(int code) const
{
    return std::any_of(groups.begin(), groups.end(), [code](const DxfGroup& g) { return g.code == code; });
}

std::optional<std::vector<DxfEntity>> DxfEntities(const QString& text)
{
    const std::optional<std::vector<DxfGroup>> groups = DxfGroups(text);
    if (!groups)
        return std::nullopt;
    std::vector<DxfEntity> entities;
    for (const DxfGroup& g : *groups) {
        if (g.code == 0)
            entities.push_back({g.value.trimmed(), {}, {}});
        else if (!entities.empty())
            entities.back().groups.push_back(g);
    }
    // A section runs from its SECTION (named by its group 2) to its ENDSEC.
    QString section;
    // This takes a second pass because the section's name sits in a group after the SECTION
    // marker, so it is known only once the marker's groups are collected. The markers keep an
    // empty section themselves.
    for (DxfEntity& e : entities) {
        if (e.type == QLatin1String("SECTION"))
            section = e.Value(2);
        else if (e.type == QLatin1String("ENDSEC"))
            section.clear();
        else
            e.section = section;
    }
    return entities;
}

std::optional<DxfImage> DxfImageOf(const std::vector<DxfEntity>& entities)
{
    const auto image = std::find_if(entities.begin(), entities.end(),
                                     [](const DxfEntity& e) { return e.type == QLatin1String("IMAGE"); });
    if (image == entities.end())
        return std::nullopt;
    const QString definition = image->Value(340);
    std::optional<QString> path;
    // The empty check keeps an IMAGE without group 340 from matching an IMAGEDEF without a handle.
    // Handles are compared exactly, case included, and the loop runs on, so the last match
    // supplies the path.
    for (const DxfEntity& e : entities)
        if (!definition.isEmpty() && e.type == QLatin1String("IMAGEDEF") && e.Value(5) == definition && e.Has(1))
            path = e.Value(1);
    const std::optional<int> columns = Pixels(image->Value(13)), rows = Pixels(image->Value(23));
    if (!path || !columns || !rows)
        return std::nullopt;
    // A missing or unreadable coordinate counts as 0, unlike a pixel count, which rejects the
    // image.
    const auto n = [&](int code) { return image->Value(code).toDouble(); };
    DxfImage result;
    result.path = *path;
    result.at = {n(10), n(20), 0};
    result.u = {n(11), n(21), 0};
    result.v = {n(12), n(22), 0};
    result.columns = *columns;
    result.rows = *rows;
    return result;
}

std::optional<DxfImage> ReadDxfImage(const QString& path, DxfBytes bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray content = f.readAll();
    const std::optional<std::vector<DxfEntity>> entities =
        DxfEntities(bytes == DxfBytes::Windows1250 ? os::FromCp1250(content) : os::DecodeText(content));
    return entities ? DxfImageOf(*entities) : std::nullopt;
}

} // namespace cadsim
