/*
 * Walks a mixed list of objects and applies one enabled or visible state to the ones that are
 * actions or widgets.
 */
#include "core/widgets/vtcutls.h"

#include <QAction>
#include <QWidget>

namespace {

// qobject_cast gives null for a null entry or a foreign type, so both are skipped without an
// error.
template <typename ActionSetter, typename WidgetSetter>
void ForEach(const QList<QObject*>& items, ActionSetter onAction, WidgetSetter onWidget)
{
    for (QObject* item : items) {
        if (auto* action = qobject_cast<QAction*>(item))
            onAction(action);
        else if (auto* widget = qobject_cast<QWidget*>(item))
            onWidget(widget);
    }
}

} // namespace

void SetEnabledAll(const QList<QObject*>& items, bool enabled)
{
    ForEach(items, [&](QAction* a) { a->setEnabled(enabled); }, [&](QWidget* w) { w->setEnabled(enabled); });
}

void SetVisibleAll(const QList<QObject*>& items, bool visible)
{
    ForEach(items, [&](QAction* a) { a->setVisible(visible); }, [&](QWidget* w) { w->setVisible(visible); });
}
