// The property adapter: the class library's property names (Caption, Hint, Text, Items, Lines, Checked,
// ItemIndex, Left, Top, Width, Height, Tag, Visible, Enabled) mapped onto each Qt widget kind.
// Names are compared without case. Translation and the form-state file are built on it.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <stdexcept>

namespace ui {

enum class PropertyKind { None, String, Integer, Boolean, StringList };

// Raised when a component refuses a value (an index out of range).
class PropertyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The kind of the named property on this object; None when the object does not have it.
PropertyKind KindOfProperty(const QObject* object, const QString& name);

// The value as QString, int, bool or QStringList; an invalid QVariant when there is no such property.
QVariant ReadProperty(const QObject* object, const QString& name);

// Sets the property; answers false when the object does not have it. The value is converted to the
// property's kind (a text that is no integer raises PropertyError for an integer property).
bool WriteProperty(QObject* object, const QString& name, const QVariant& value);

} // namespace ui
