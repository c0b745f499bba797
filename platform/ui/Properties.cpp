#include "platform/ui/Properties.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QWidget>

namespace ui {

namespace {

enum class Prop { Caption, Hint, Text, Items, Lines, Checked, ItemIndex, Left, Top, Width, Height, Tag, Visible, Enabled, Unknown };

struct PropName {
    const char* name;
    Prop prop;
};

constexpr PropName kNames[] = {
    {"Caption", Prop::Caption}, {"Hint", Prop::Hint},       {"Text", Prop::Text},       {"Items", Prop::Items},
    {"Lines", Prop::Lines},     {"Checked", Prop::Checked}, {"ItemIndex", Prop::ItemIndex}, {"Left", Prop::Left},
    {"Top", Prop::Top},         {"Width", Prop::Width},     {"Height", Prop::Height},   {"Tag", Prop::Tag},
    {"Visible", Prop::Visible}, {"Enabled", Prop::Enabled},
};

constexpr char kTag[] = "Tag";

Prop ParseName(const QString& name)
{
    for (const PropName& n : kNames)
        if (name.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0)
            return n.prop;
    return Prop::Unknown;
}

// The tab widget that shows this widget as one of its pages, and the page's index.
QTabWidget* TabOwner(const QWidget* w, int* index)
{
    // A page's parent is the tab widget's stack, whose parent is the tab widget.
    QWidget* stack = w->parentWidget();
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    if (!tabs)
        return nullptr;
    *index = tabs->indexOf(const_cast<QWidget*>(w));
    return *index >= 0 ? tabs : nullptr;
}

bool HasCaption(const QObject* o)
{
    if (qobject_cast<const QAction*>(o) || qobject_cast<const QMenu*>(o) || qobject_cast<const QLabel*>(o)
        || qobject_cast<const QAbstractButton*>(o) || qobject_cast<const QGroupBox*>(o))
        return true;
    const auto* w = qobject_cast<const QWidget*>(o);
    if (!w)
        return false;
    int index = -1;
    return w->isWindow() || TabOwner(w, &index);
}

PropertyKind KindOf(const QObject* o, Prop p)
{
    const auto* w = qobject_cast<const QWidget*>(o);
    const auto* action = qobject_cast<const QAction*>(o);
    switch (p) {
    case Prop::Caption:
        return HasCaption(o) ? PropertyKind::String : PropertyKind::None;
    case Prop::Hint:
        return (w || action) ? PropertyKind::String : PropertyKind::None;
    case Prop::Text:
        return (qobject_cast<const QLineEdit*>(o) || qobject_cast<const QPlainTextEdit*>(o)
                || qobject_cast<const QTextEdit*>(o) || qobject_cast<const QComboBox*>(o))
                   ? PropertyKind::String
                   : PropertyKind::None;
    case Prop::Items:
        return (qobject_cast<const QComboBox*>(o) || qobject_cast<const QListWidget*>(o)) ? PropertyKind::StringList
                                                                                          : PropertyKind::None;
    case Prop::Lines:
        return (qobject_cast<const QPlainTextEdit*>(o) || qobject_cast<const QTextEdit*>(o)) ? PropertyKind::StringList
                                                                                           : PropertyKind::None;
    case Prop::Checked: {
        const auto* b = qobject_cast<const QAbstractButton*>(o);
        return ((b && b->isCheckable()) || (action && action->isCheckable())) ? PropertyKind::Boolean
                                                                             : PropertyKind::None;
    }
    case Prop::ItemIndex:
        return (qobject_cast<const QComboBox*>(o) || qobject_cast<const QListWidget*>(o)) ? PropertyKind::Integer
                                                                                          : PropertyKind::None;
    case Prop::Left:
    case Prop::Top:
    case Prop::Width:
    case Prop::Height:
        return w ? PropertyKind::Integer : PropertyKind::None;
    case Prop::Tag:
        return o ? PropertyKind::Integer : PropertyKind::None;
    case Prop::Visible:
    case Prop::Enabled:
        return (w || action) ? PropertyKind::Boolean : PropertyKind::None;
    case Prop::Unknown:
        break;
    }
    return PropertyKind::None;
}

QStringList TextLines(const QString& text)
{
    if (text.isEmpty())
        return {};
    return text.split(QLatin1Char('\n'));
}

QString ReadCaption(const QObject* o)
{
    if (auto* a = qobject_cast<const QAction*>(o))
        return a->text();
    if (auto* m = qobject_cast<const QMenu*>(o))
        return m->title();
    if (auto* l = qobject_cast<const QLabel*>(o))
        return l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(o))
        return b->text();
    if (auto* g = qobject_cast<const QGroupBox*>(o))
        return g->title();
    const auto* w = qobject_cast<const QWidget*>(o);
    int index = -1;
    if (QTabWidget* tabs = TabOwner(w, &index))
        return tabs->tabText(index);
    return w->windowTitle();
}

void WriteCaption(QObject* o, const QString& v)
{
    if (auto* a = qobject_cast<QAction*>(o))
        return a->setText(v);
    if (auto* m = qobject_cast<QMenu*>(o))
        return m->setTitle(v);
    if (auto* l = qobject_cast<QLabel*>(o))
        return l->setText(v);
    if (auto* b = qobject_cast<QAbstractButton*>(o))
        return b->setText(v);
    if (auto* g = qobject_cast<QGroupBox*>(o))
        return g->setTitle(v);
    auto* w = qobject_cast<QWidget*>(o);
    int index = -1;
    if (QTabWidget* tabs = TabOwner(w, &index))
        return tabs->setTabText(index, v);
    w->setWindowTitle(v);
}

QString ReadText(const QObject* o)
{
    if (auto* e = qobject_cast<const QLineEdit*>(o))
        return e->text();
    if (auto* e = qobject_cast<const QPlainTextEdit*>(o))
        return e->toPlainText();
    if (auto* e = qobject_cast<const QTextEdit*>(o))
        return e->toPlainText();
    return qobject_cast<const QComboBox*>(o)->currentText();
}

void WriteText(QObject* o, const QString& v)
{
    if (auto* e = qobject_cast<QLineEdit*>(o))
        return e->setText(v);
    if (auto* e = qobject_cast<QPlainTextEdit*>(o))
        return e->setPlainText(v);
    if (auto* e = qobject_cast<QTextEdit*>(o))
        return e->setPlainText(v);
    auto* c = qobject_cast<QComboBox*>(o);
    if (c->isEditable())
        c->setEditText(v);
    else
        c->setCurrentIndex(c->findText(v, Qt::MatchFixedString));
}

QStringList ReadList(const QObject* o, Prop p)
{
    if (p == Prop::Lines)
        return TextLines(ReadText(o));
    QStringList items;
    if (auto* c = qobject_cast<const QComboBox*>(o)) {
        for (int i = 0; i < c->count(); ++i)
            items.append(c->itemText(i));
    } else if (auto* l = qobject_cast<const QListWidget*>(o)) {
        for (int i = 0; i < l->count(); ++i)
            items.append(l->item(i)->text());
    }
    return items;
}

void WriteList(QObject* o, Prop p, const QStringList& v)
{
    if (p == Prop::Lines)
        return WriteText(o, v.join(QLatin1Char('\n')));
    if (auto* c = qobject_cast<QComboBox*>(o)) {
        const QString text = c->currentText();
        c->clear();
        c->addItems(v);
        if (c->isEditable())
            c->setEditText(text);
        else
            c->setCurrentIndex(-1);
    } else if (auto* l = qobject_cast<QListWidget*>(o)) {
        l->clear();
        l->addItems(v);
    }
}

int ReadInt(const QObject* o, Prop p)
{
    const auto* w = qobject_cast<const QWidget*>(o);
    switch (p) {
    case Prop::ItemIndex:
        if (auto* c = qobject_cast<const QComboBox*>(o))
            return c->currentIndex();
        return qobject_cast<const QListWidget*>(o)->currentRow();
    case Prop::Left:
        return w->x();
    case Prop::Top:
        return w->y();
    case Prop::Width:
        return w->width();
    case Prop::Height:
        return w->height();
    default:
        return o->property(kTag).toInt();
    }
}

void WriteInt(QObject* o, Prop p, int v)
{
    auto* w = qobject_cast<QWidget*>(o);
    switch (p) {
    case Prop::ItemIndex: {
        auto* c = qobject_cast<QComboBox*>(o);
        const int count = c ? c->count() : qobject_cast<QListWidget*>(o)->count();
        if (v < -1 || v >= count)
            throw PropertyError("List index out of bounds (" + std::to_string(v) + ")");
        if (c)
            c->setCurrentIndex(v);
        else
            qobject_cast<QListWidget*>(o)->setCurrentRow(v);
        return;
    }
    case Prop::Left:
        return w->move(v, w->y());
    case Prop::Top:
        return w->move(w->x(), v);
    case Prop::Width:
        return w->resize(v, w->height());
    case Prop::Height:
        return w->resize(w->width(), v);
    default:
        o->setProperty(kTag, v);
    }
}

bool ReadBool(const QObject* o, Prop p)
{
    const auto* a = qobject_cast<const QAction*>(o);
    const auto* w = qobject_cast<const QWidget*>(o);
    switch (p) {
    case Prop::Checked:
        return a ? a->isChecked() : qobject_cast<const QAbstractButton*>(o)->isChecked();
    case Prop::Visible:
        return a ? a->isVisible() : !w->isHidden();
    default:
        return a ? a->isEnabled() : !w->testAttribute(Qt::WA_ForceDisabled);
    }
}

void WriteBool(QObject* o, Prop p, bool v)
{
    auto* a = qobject_cast<QAction*>(o);
    auto* w = qobject_cast<QWidget*>(o);
    switch (p) {
    case Prop::Checked:
        return a ? a->setChecked(v) : qobject_cast<QAbstractButton*>(o)->setChecked(v);
    case Prop::Visible:
        return a ? a->setVisible(v) : w->setVisible(v);
    default:
        return a ? a->setEnabled(v) : w->setEnabled(v);
    }
}

int ToInt(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        const int n = value.toString().toInt(&ok, 10);
        if (!ok)
            throw PropertyError("'" + value.toString().toStdString() + "' is not a valid integer value");
        return n;
    }
    bool ok = false;
    const int n = value.toInt(&ok);
    if (!ok)
        throw PropertyError("not a valid integer value");
    return n;
}

} // namespace

PropertyKind KindOfProperty(const QObject* object, const QString& name)
{
    return object ? KindOf(object, ParseName(name)) : PropertyKind::None;
}

QVariant ReadProperty(const QObject* object, const QString& name)
{
    const Prop p = ParseName(name);
    switch (KindOfProperty(object, name)) {
    case PropertyKind::String:
        return p == Prop::Caption ? ReadCaption(object)
               : p == Prop::Hint  ? (qobject_cast<const QAction*>(object)
                                         ? qobject_cast<const QAction*>(object)->toolTip()
                                         : qobject_cast<const QWidget*>(object)->toolTip())
                                  : ReadText(object);
    case PropertyKind::Integer:
        return ReadInt(object, p);
    case PropertyKind::Boolean:
        return ReadBool(object, p);
    case PropertyKind::StringList:
        return ReadList(object, p);
    case PropertyKind::None:
        break;
    }
    return {};
}

bool WriteProperty(QObject* object, const QString& name, const QVariant& value)
{
    const Prop p = ParseName(name);
    switch (KindOfProperty(object, name)) {
    case PropertyKind::String:
        if (p == Prop::Caption)
            WriteCaption(object, value.toString());
        else if (p == Prop::Hint) {
            if (auto* a = qobject_cast<QAction*>(object))
                a->setToolTip(value.toString());
            else
                qobject_cast<QWidget*>(object)->setToolTip(value.toString());
        } else
            WriteText(object, value.toString());
        return true;
    case PropertyKind::Integer:
        WriteInt(object, p, ToInt(value));
        return true;
    case PropertyKind::Boolean:
        WriteBool(object, p, value.toBool());
        return true;
    case PropertyKind::StringList:
        WriteList(object, p, value.toStringList());
        return true;
    case PropertyKind::None:
        break;
    }
    return false;
}

} // namespace ui
