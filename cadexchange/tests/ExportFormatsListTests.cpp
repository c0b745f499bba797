// The list of MicroStation's export formats: written from the CAD's formats and read back by name.
#include "cadexchange/RasterExchangeFiles.h"

#include "testdata/support/TestSupport.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

const QStringList kList = {
    "&1", "TIFF", "1", "tif", "Tagged",        //
    "&2", "Mono", "1", "&3", "CCITT4", "4", "&4", "0", "&3", "None", "0", //
    "&2", "RGB", "3", "&3", "LZW", "5",        //
    "&1", "BMP", "9", "bmp", "Bitmap",         // a format without colour modes
    "&1", "JPEG", "2", "jpg", "JFIF",          //
    "&2", "Grey", "2", "&3", "JPEG", "7", "&4", "40",
};

TEST(ExportFormatsList, ReadByFormatAndColourMode)
{
    EXPECT_EQ(exchange::ListedFormats(kList), (QStringList{"TIFF", "BMP", "JPEG"}));
    struct Case {
        const char* format;
        bool found;
        QStringList modes;
        const char* extension;
    };
    const Case formats[] = {
        {"TIFF", true, {"Mono", "RGB"}, "tif"},
        {"BMP", true, {}, "bmp"},
        {"JPEG", true, {"Grey"}, "jpg"},
        {"tiff", false, {}, ""}, // compared exactly
    };
    for (const Case& c : formats) {
        SCOPED_TRACE(c.format);
        QStringList modes;
        QString extension;
        EXPECT_EQ(exchange::ListedColourModes(kList, QString::fromLatin1(c.format), modes, extension), c.found);
        EXPECT_EQ(modes, c.modes);
        EXPECT_EQ(extension, QString::fromLatin1(c.extension));
    }
    struct Compressions {
        const char* format;
        const char* mode;
        bool found;
        QStringList compressions;
    };
    const Compressions compressions[] = {
        {"TIFF", "Mono", true, {"CCITT4", "None"}},
        {"TIFF", "RGB", true, {"LZW"}},
        {"JPEG", "Grey", true, {"JPEG"}},
        {"JPEG", "Mono", false, {}}, // another format's colour mode
        {"BMP", "RGB", false, {}},
    };
    for (const Compressions& c : compressions) {
        SCOPED_TRACE(std::string(c.format) + "/" + c.mode);
        QStringList found;
        EXPECT_EQ(exchange::ListedCompressions(kList, QString::fromLatin1(c.format), QString::fromLatin1(c.mode), found), c.found);
        EXPECT_EQ(found, c.compressions);
    }
}

TEST(ExportFormatsList, WrittenFromTheCadsFormatsReadsBack)
{
    using F = CadRasterFormat;
    const QList<F> formats = {
        F{"TIFF", 1, "tif", "Tagged", {F::ColourMode{"Mono", 1, {F::Compression{"CCITT4", 4, {0}}, F::Compression{"None", 0, {}}}},
                                        F::ColourMode{"RGB", 3, {F::Compression{"LZW", 5, {}}}}}},
        F{"BMP", 9, "bmp", "Bitmap", {}},
        F{"JPEG", 2, "jpg", "JFIF", {F::ColourMode{"Grey", 2, {F::Compression{"JPEG", 7, {40}}}}}},
    };
    EXPECT_EQ(exchange::ExportFormatsLines(formats), kList);
}

TEST(ExchangeLines, OneLineHoldsNoLineBreakAndQuotedNoQuote)
{
    EXPECT_TRUE(exchange::FitsOneLine(QStringLiteral("/maps/a b.tif")));
    EXPECT_FALSE(exchange::FitsOneLine(QStringLiteral("/maps/a\nb.tif")));
    EXPECT_FALSE(exchange::FitsOneLine(QStringLiteral("/maps/a\rb.tif")));
    EXPECT_TRUE(exchange::FitsOneLine(QStringLiteral("/maps/\"a\".tif")));
    EXPECT_FALSE(exchange::FitsOneLine(QStringLiteral("/maps/\"a\".tif"), true));
}

// A line that holds a line break is refused before anything is written: the old file stays.
TEST(ExchangeLines, ALineWithALineBreakIsNotWritten)
{
    testsupport::TempTree tree;
    const QString file = tree.write("request.txt", "old");
    for (const char* name : {"/maps/a\r\nGetRasterUser\r\n.tif", "/maps/a\n.tif"})
        EXPECT_THROW(exchange::WriteLines(file, {QStringLiteral("AttachRasters"), QString::fromUtf8(name)}), std::runtime_error);
    EXPECT_EQ(tree.read("request.txt"), "old");
    exchange::WriteLines(file, {QStringLiteral("AttachRasters"), QStringLiteral("/maps/a b.tif")});
    EXPECT_EQ(tree.read("request.txt"), "AttachRasters\r\n/maps/a b.tif\r\n");
}

} // namespace
