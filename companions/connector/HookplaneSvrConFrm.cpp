/*
 * Builds a small fixed-size window with one label and a one-second timer. The timeout handler
 * stops the timer after hiding the window, because a QTimer repeats by default. The form is the
 * parent of both and deletes them.
 */
#include "companions/connector/HookplaneSvrConFrm.h"

#include <QLabel>

TConnectorForm1::TConnectorForm1() : ui::Form(nullptr, QStringLiteral("Form1"), QStringLiteral("TForm1"))
{
    setWindowTitle(QStringLiteral("Hookplane Connector v2.0"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(274, 53);
    Label1 = Add(new QLabel(QStringLiteral("Starting Starting Hookplane Connector..."), this), QStringLiteral("Label1"),
                 QStringLiteral("TLabel"));
    Label1->setGeometry(16, 18, 250, 16);
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] {
        hide();
        Timer1->stop();
    });
}
