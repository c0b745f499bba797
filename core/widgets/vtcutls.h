// Enabling or showing whole groups of menu items (QAction) and controls (QWidget) at once.
#pragma once

#include <QList>
#include <QObject>

void SetEnabledAll(const QList<QObject*>& items, bool enabled);
void SetVisibleAll(const QList<QObject*>& items, bool visible);
