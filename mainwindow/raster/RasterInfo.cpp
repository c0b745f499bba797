#include "mainwindow/raster/RasterInfo.h"

#include "core/MessageText.h"
#include "core/VTimgcvt.h"
#include "core/_Funkcje.h"

#include <QFileInfo>

#include <numbers>

QString QuotedBatchArgument(const QString& text)
{
    QString out = QStringLiteral("\"");
    int backslashes = 0;
    for (const QChar c : text) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows them; a quote is escaped by one more.
        out += QString(c == u'"' ? 2 * backslashes + 1 : backslashes, u'\\');
        backslashes = 0;
        if (c == u'%')
            out += QStringLiteral("%%");
        else
            out += c;
    }
    out += QString(2 * backslashes, u'\\');
    out += u'"';
    return out;
}

QString IdentifyCommandLine(const QString& path)
{
    return QStringLiteral("identify -ping -format \"%%w\\n%%h\\n%%x\\n%%y\\n%%r\\n%%z\\n%%C\\n%%b\" ") +
           QuotedBatchArgument(path);
}

QStringList FallbackInfoLines(const TIMG_FILE_INFO& info)
{
    const bool dpi = info.Ydpi > 1e-20;
    const QString dot = QStringLiteral(".");
    return {dot,
            dot,
            dpi ? FloatToTextFixed(info.Xdpi, 4) : dot,
            dpi ? FloatToTextFixed(info.Ydpi, 4) : dot,
            dot,
            dot,
            TiffCompressionName(info.Compression),
            dot};
}

namespace {

// A quotient with 4 decimals, "." when the divisor is 0 (a listed raster never loaded has no sizes).
QString Ratio(double numerator, double denominator)
{
    return denominator == 0 ? QStringLiteral(".") : FloatToTextFixed(numerator / denominator, 4);
}

} // namespace

QString RasterInfoText(const TRas& ras, const QStringList& identifyLines, const TTextLookup& tr)
{
    const QStringList lines = identifyLines.size() >= 8 ? identifyLines : FallbackInfoLines(ras.fileinfo);
    QString text;
    const auto line = [&](const char* key, const char* def, const QString& value) {
        text += tr(QLatin1String(key), QString::fromUtf8(def)) + QStringLiteral(": ") + value + u'\r';
    };
    line("rastername", "nazwa rastra", QFileInfo(ras.FilePath).fileName());
    line("fullpath", "pełna ścieżka", ras.FilePath);
    line("savedpath", "zapisana ścieżka", ras.SavedFilePath);
    if (lines[0] != u".") {
        line("sizeondisk", "rozmiar na dysku", lines[7]);
        line("colorspace", "przestrzeń barw", lines[4]);
        line("colordepth", "głębia kolorów", lines[5]);
    }
    text += tr(QStringLiteral("Compression"), QStringLiteral("kompresja")).toLower() + QStringLiteral(": ") + lines[6] + u'\r';
    line("widthinpixels", "szerokość w pikselach", QString::number(ras.Width));
    line("heightinpixels", "wysokość w pikselach", QString::number(ras.Height));
    line("widithindrawingunits", "szerokość w jednostkach rysunku", FloatToTextFixed(ras.dimy, 4));
    line("heightindrawingunits", "wysokość w jednostkach rysunku", FloatToTextFixed(ras.dimx, 4));
    line("horizontalpixelsize", "rozmiar piksela w poziomie", Ratio(ras.dimy, ras.Width));
    line("verticalpixelsize", "rozmiar piksela w pionie", Ratio(ras.dimx, ras.Height));
    line("rotationindegrees", "kąt obrotu w stopniach", FloatToTextFixed(ras.Rotation * 180 / std::numbers::pi, 6));

    const QString horizontal = tr(QStringLiteral("horizontalres"), QStringLiteral("rozdzielczość w poziomie"));
    const QString vertical = tr(QStringLiteral("verticalres"), QStringLiteral("rozdzielczość w pionie"));
    const auto resolution = [&](const QString& label, const QString& kind, const QString& value) {
        text += label + QStringLiteral(" (") + kind + QStringLiteral("): ") + value + QStringLiteral(" DPI\r");
    };
    if (lines[2] != u".") {
        const QString nominal = tr(QStringLiteral("nominal"), QStringLiteral("nominalna"));
        resolution(horizontal, nominal, lines[2]);
        resolution(vertical, nominal, lines[3]);
    }
    const QString printTo = tr(QStringLiteral("printtoscale"), QStringLiteral("wydruk %s"));
    for (const int scale : {500, 1000, 2000, 5000, 10000, 25000}) {
        const QString kind = FilledMessage(QString(printTo), {QStringLiteral("1:%1").arg(scale)});
        resolution(horizontal, kind, Ratio(ras.Width * double(scale), ras.dimy / 0.0254));
        resolution(vertical, kind, Ratio(ras.Height * double(scale), ras.dimx / 0.0254));
    }
    return text;
}
