/*
 * Reads extended data from an element, or from the drawing when the element is empty, and turns it
 * into one line of text. ReadXDataText picks the way by CAD type: MicroStation V8 hands back one
 * list of typed records for XDataArrayToText, while AutoCAD and IntelliCAD fill two parallel
 * arrays, types and values, for XDataItemsToText. Both share the formatting of points and single
 * values. An element's data may only name a record in the drawing's dictionary, which is then read
 * in its place. Errors from the CAD calls are logged and answered with a code, not thrown.
 */
#include "cadlink/drawing/ExtendedData.h"

#include "cadlink/drawing/Elements.h"
#include "core/_Funkcje.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/DebugLog.h"
#include "platform/os/FileNumbers.h"
#include "platform/os/LogCaught.h"

namespace hookplane {

using automation::Call;
using automation::Get;

namespace {

constexpr int32_t kPointType = 1011;

// A point that cannot be read comes out as three zeros, since ReadCadPoint gives 0 for each
// coordinate on failure.
QString PointText(const Variant& point)
{
    double x = 0, y = 0, z = 0;
    ReadCadPoint(point, x, y, z);
    return FloatToTextRounded(x, 4) + QLatin1Char(' ') + FloatToTextRounded(y, 4) + QLatin1Char(' ') + FloatToTextRounded(z, 4);
}

// The item's text, or empty with a log line when it has none.
QString ItemText(const Variant& value)
{
    QString text;
    if (!XDataValueText(value, text))
        DebugLog(QStringLiteral("XData: an item of kind %1 has no text form; left out")
                     .arg(QLatin1String(VariantTypeName(value.deref().type()))));
    return text;
}

int32_t TypeAt(const VariantArray& types, int32_t i)
{
    return types.at(i).toInt32();
}

} // namespace

// On false the text is left as it was, so ItemText, which starts with an empty one, gives an empty
// text for such items.
bool XDataValueText(const Variant& value, QString& text)
{
    const Variant& v = value.deref();
    switch (v.type()) {
    // A missing value counts as an empty text, so it is not logged as an item without a text form.
    case Variant::Type::Empty:
    case Variant::Type::Null:
        text.clear();
        return true;
    case Variant::Type::Double:
        text = os::FormatGeneral(v.toDouble());
        return true;
    case Variant::Type::Int32:
    case Variant::Type::Int64:
        text = QString::number(v.toInt64());
        return true;
    case Variant::Type::String:
        text = v.toString();
        // The pair goes first: replaced singly, CR and LF would leave two blanks for one line
        // break.
        text.replace(QLatin1String("\r\n"), QLatin1String(" "));
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return true;
    case Variant::Type::Array: {
        // A binary chunk: its bytes in hexadecimal.
        QString hex;
        for (const Variant& item : v.toArray().items()) {
            const Variant& b = item.deref();
            // One element that is no whole number from 0 to 255 rejects the entire array, as it is
            // then not a byte chunk.
            if (!(b.type() == Variant::Type::Int32 || b.type() == Variant::Type::Int64) || b.toInt64() < 0 || b.toInt64() > 255)
                return false;
            // Two digits with a leading zero keep the bytes apart: 10 and 255 give "0AFF".
            hex += QStringLiteral("%1").arg(b.toInt32(), 2, 16, QLatin1Char('0')).toUpper();
        }
        text = hex;
        return true;
    }
    case Variant::Type::Bool:
    case Variant::Type::Date:
        text = v.toString();
        return true;
    default:
        return false;
    }
}

// The bounds come from the values alone, so the types must cover the same indexes. The lower bound
// is read from the array, so the first item is skipped whatever index it has.
QString XDataItemsToText(const VariantArray& types, const VariantArray& values, const QString& appName)
{
    QString text;
    if (values.dimensions() < 1)
        return text;
    const int32_t lower = values.bounds()[0].lower;
    const int32_t upper = values.bounds()[0].upper();
    if (appName == QLatin1String(kMsg40App)) {
        // Keys and values alternate, and braces do not change the turn: "{", "A", "1", "B", "2",
        // "}" builds ";A=1;B=2", and the leading semicolon is cut at the end. An item without a
        // text form still takes its turn as an empty text, so later pairs stay matched.
        bool expectKey = true;
        for (int32_t i = lower + 1; i <= upper; ++i) {
            const QString s = ItemText(values.at(i));
            if (s == QLatin1String("{") || s == QLatin1String("}"))
                continue;
            text += (expectKey ? QLatin1Char(';') : QLatin1Char('=')) + s;
            expectKey = !expectKey;
        }
        if (text.startsWith(QLatin1Char(';')))
            text.remove(0, 1);
        return text;
    }
    for (int32_t i = lower + 1; i <= upper; ++i) {
        if (TypeAt(types, i) == kPointType) {
            // Only two points in a row get a blank between them; the first item read has no
            // predecessor to look at, because the one before it is skipped.
            if (i > lower + 1 && TypeAt(types, i - 1) == kPointType)
                text += QLatin1Char(' ');
            text += PointText(values.at(i));
        } else {
            text += ItemText(values.at(i));
        }
    }
    return text;
}

// Unlike XDataItemsToText this skips no record. The starting type 0 is no point type, so a leading
// point gets no blank.
QString XDataArrayToText(const Variant& list)
{
    QString text;
    int32_t previous = 0;
    const VariantArray& items = list.deref().toArray();
    for (const Variant& datum : items.items()) {
        const int32_t type = Get(datum, QStringLiteral("Type")).toInt32();
        const Variant value = Get(datum, QStringLiteral("Value"));
        if (type == kPointType) {
            if (previous == kPointType)
                text += QLatin1Char(' ');
            text += PointText(value);
        } else {
            text += ItemText(value);
        }
        previous = type;
    }
    return text;
}

// Any error while fetching the dictionary is taken as the drawing having none; callers must test
// the result for empty.
CadObject GetXDataDictionary()
{
    try {
        return Call(Get(CadLink().connection.CadDocument, QStringLiteral("Dictionaries")), QStringLiteral("Item"),
                    {Variant(QLatin1String(kXDataDictionary))});
    } catch (...) {
        LogCaught("GetXDataDictionary: Dictionaries");
        return {};
    }
}

// The text is cleared first and set only once the data is complete, so a caller never gets part of
// it. For the drawing's own data the application name does not select what is fetched in the
// AutoCAD family, only how the list is written out.
int ReadXDataText(const CadObject& element, const QString& appName, QString& text)
{
    text.clear();
    const CadLinkState& s = CadLink();
    if (!s.settings.useaxauto)
        return crNotDone;
    try {
        if (s.platform.CadType == cadUstn8) {
            const Variant owner = element.isEmpty() ? Get(s.connection.CadAppInterface.isEmpty() ? s.connection.CadApplication : s.connection.CadAppInterface,
                                                          QStringLiteral("ActiveModelReference"))
                                                    : element;
            const Variant list = Call(owner, QStringLiteral("GetXData"), {Variant(appName)});
            if (list.isNull() || list.isEmpty())
                return crNotDone;
            text = XDataArrayToText(list);
            return crDone;
        }
        if (s.platform.CadType != cadAcad && s.platform.CadType != cadIcad)
            return crNotDone;
        // The CAD fills these two through references, so their content is reached with deref()
        // after the call.
        Variant types = Variant::Ref(), values = Variant::Ref();
        if (element.isEmpty()) {
            const CadObject dictionary = GetXDataDictionary();
            if (dictionary.isEmpty())
                return crDone; // no data in this drawing
            Variant record;
            try {
                record = Call(dictionary, QStringLiteral("GetObject"), {Variant(QStringLiteral("DRAWING"))});
            } catch (...) {
                LogCaught("ReadXDataText: GetObject");
                return crDone;
            }
            Call(record, QStringLiteral("GetXRecordData"), {types, values});
        } else {
            Call(element, QStringLiteral("GetXData"), {Variant(appName), types, values});
        }
        // No array came back, so there is nothing under this application: read, with an empty
        // text.
        if (types.deref().type() != Variant::Type::Array || types.deref().toArray().dimensions() < 1)
            return crDone;
        // When the first item after the skipped one is the redirection marker, the next one names
        // the dictionary record with the real data. With lower bound 0, item 1 is the marker and
        // item 2 the name. "MSG40" lists are not checked for it.
        if (appName != QLatin1String(kMsg40App)) {
            const VariantArray& v = values.deref().toArray();
            const int32_t lower = v.bounds()[0].lower;
            if (v.at(lower + 1).deref().type() == Variant::Type::String &&
                v.at(lower + 1).toString() == QLatin1String(kXDataRedirection)) {
                const QString name = v.at(lower + 2).toString();
                const Variant record = Call(GetXDataDictionary(), QStringLiteral("GetObject"), {Variant(name)});
                // The record is read into fresh references, and its arrays then replace the
                // element's. Its own first item is skipped too when the text is built.
                Variant t = Variant::Ref(), w = Variant::Ref();
                Call(record, QStringLiteral("GetXRecordData"), {t, w});
                types = t;
                values = w;
                if (types.deref().type() != Variant::Type::Array || types.deref().toArray().dimensions() < 1)
                    return crDone;
            }
        }
        text = XDataItemsToText(types.deref().toArray(), values.deref().toArray(), appName);
        return crDone;
    } catch (...) {
        LogCaught("ReadXDataText");
        return crNotDone;
    }
}

int ReadElementXData(const CadObject& element, const QString& appName, QString& text)
{
    return ReadXDataText(element, appName, text);
}

} // namespace hookplane
