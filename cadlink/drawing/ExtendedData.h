// Extended data that other programs left on elements and in the drawing, read into one line of text.
// The link never writes extended data: reading creates no dictionary and no record. Expects an open link.
#pragma once

#include "cadlink/CadLinkState.h"

namespace hookplane {

inline constexpr const char* kXDataDictionary = "TarnwellExtendedXdataDictionary";
inline constexpr const char* kXDataRedirection = "TarnwellDictionary";
inline constexpr const char* kMsg40App = "MSG40";

// The drawing's dictionary of extended data; empty when the drawing has none.
CadObject GetXDataDictionary();

// The text of the element's data under the application (an empty element: the drawing's own data).
// 1 read (the text may be empty; a drawing without the dictionary or its "DRAWING" record has none),
// 0 not read.
int ReadXDataText(const CadObject& element, const QString& appName, QString& text);
int ReadElementXData(const CadObject& element, const QString& appName, QString& text);

// The AutoCAD family's item lists as text: item 0 is skipped; 1011 points as "x y z" with 4 decimals,
// "MSG40" lists as key=value pairs joined by ";". Items without a text form are left out and logged.
QString XDataItemsToText(const VariantArray& types, const VariantArray& values, const QString& appName);
// MicroStation V8's list of XDatum records.
QString XDataArrayToText(const Variant& list);
// One item's text: numbers in a locale-independent form, line breaks as blanks, byte chunks as hex;
// false for items without a text form (arrays of other values, objects).
bool XDataValueText(const Variant& value, QString& text);

} // namespace hookplane
