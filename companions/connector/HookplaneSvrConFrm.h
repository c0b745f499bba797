// The connector's start window: created, never shown in normal operation; its timer's first tick hides it.
#pragma once

#include "platform/ui/Component.h"

#include <QTimer>

class QLabel;

class TConnectorForm1 : public ui::Form {
    Q_OBJECT
public:
    TConnectorForm1();
    QLabel* Label1;
    QTimer* Timer1;
};
