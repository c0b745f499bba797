// The attach dialog's filter of the raster formats that MicroStation reads: the project's filter as it
// stands, or one made of the object model's handlers.
#include "cadexchange/CadRasterFormats.h"
#include "cadexchange/RasterExchangeFiles.h"

#include <gtest/gtest.h>

namespace {

TEST(ReadableFormats, TheProjectsFilterStandsAsItIsWithTheLabelOfAllFormatsReplaced)
{
    struct Row {
        const char* name;
        const char* filter; // the first line of the project's list
    };
    const Row rows[] = {
        {"entry of all formats first", "Wszystkie formaty|*.tif;*.bmp|TIFF|*.tif|BMP|*.bmp|"},
        // Its own order and an "all" pattern that is not the entries' patterns joined stay as they are.
        {"entry of all formats last", "TIFF|*.tif;*.tiff|JPEG|*.jpg|Wszystkie formaty|*.*|"},
        {"label inside a longer name", "Wszystkie formaty rastrowe|*.tif;*.jpg|TIFF|*.tif|JPEG|*.jpg|"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString filter = QString::fromUtf8(row.filter);
        const QList<CadRasterFileHandler> entries = exchange::FilterEntries(filter);
        EXPECT_EQ(ReadableFormatsFilter(entries, QStringLiteral("Obsługiwane formaty")),
                  QString(filter).replace(QStringLiteral("Wszystkie formaty"), QStringLiteral("Obsługiwane formaty")));
    }
}

TEST(ReadableFormats, HandlersGetAnEntryOfAllTheirPatternsFirst)
{
    const QList<CadRasterFileHandler> handlers{{QStringLiteral("TIFF"), QStringLiteral("*.tif;*.tiff")},
                                               {QStringLiteral("JPEG"), QStringLiteral("*.jpg")}};
    EXPECT_EQ(ReadableFormatsFilter(handlers, QStringLiteral("Supported")),
              u"Supported|*.tif;*.tiff;*.jpg|TIFF|*.tif;*.tiff|JPEG|*.jpg|");
    EXPECT_EQ(ReadableFormatsFilter({}, QStringLiteral("Supported")), u"Supported||");
}

TEST(ReadableFormats, FilterEntriesKeepAnUnpairedNameAndNoEmptyTail)
{
    const QList<CadRasterFileHandler> entries = exchange::FilterEntries(QStringLiteral("A|*.a|B"));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[1].Name, u"B");
    EXPECT_TRUE(entries[1].Pattern.isEmpty());
    EXPECT_TRUE(exchange::FilterEntries(QString()).isEmpty());
}

} // namespace
