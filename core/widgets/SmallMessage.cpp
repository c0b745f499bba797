#include "core/widgets/SmallMessage.h"
#include "platform/os/LogCaught.h"

#include <QLabel>
#include <QVBoxLayout>

TSmallMessageFrm* SmallMessageFrm = nullptr;

TSmallMessageFrm::TSmallMessageFrm() : ui::Form(nullptr, QStringLiteral("SmallMessageFrm"), QStringLiteral("TSmallMessageFrm"))
{
    setWindowTitle(QStringLiteral("Proszę czekać"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Panel1 = Add(new QLabel(QStringLiteral("Proszę czekać..."), this), QStringLiteral("Panel1"), QStringLiteral("TPanel"));
    Panel1->setTextFormat(Qt::PlainText);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setMinimumSize(280, 60);
    layout->addWidget(Panel1);
}

void ShowSmallMessage(const QString& text)
{
    try {
        HideSmallMessage();
        SmallMessageFrm = new TSmallMessageFrm;
        SmallMessageFrm->Panel1->setText(text);
        SmallMessageFrm->show();
        SmallMessageFrm->repaint();
    } catch (...) {
        LogCaught("ShowSmallMessage");
    }
}

void HideSmallMessage()
{
    try {
        delete SmallMessageFrm;
    } catch (...) {
        LogCaught("HideSmallMessage");
    }
    SmallMessageFrm = nullptr;
}
