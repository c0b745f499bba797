#include "core/widgets/RUrllabel.h"

#include "core/LAMWcommon.h"
#include "core/vtDebug.h"

#include <QMouseEvent>
#include <QUrl>

TRUrllabel::TRUrllabel(QWidget* parent) : QLabel(parent)
{
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    SetFontColor(Qt::blue);
    setCursor(Qt::PointingHandCursor);
    setTextFormat(Qt::PlainText);
}

void TRUrllabel::SetFontColor(const QColor& color)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

void TRUrllabel::SetURL(const QString& url)
{
    if (url != url_)
        url_ = url;
}

void TRUrllabel::SetMailSubject(const QString& subject)
{
    if (UrlType != TUrlType::Mail) {
        DebugLog(QStringLiteral("%1: Must be only on MAIL type").arg(objectName()));
        return;
    }
    mailSubject_ = subject;
}

QString TRUrllabel::Target() const
{
    switch (UrlType) {
    case TUrlType::Http: return QStringLiteral("http://") + url_;
    case TUrlType::Mail: return QStringLiteral("mailto:") + url_ + QStringLiteral("?Subject=") + mailSubject_;
    case TUrlType::Ftp: return QStringLiteral("ftp://") + url_;
    case TUrlType::Custom: return CustomUrlType + url_;
    }
    return url_;
}

bool TRUrllabel::IsOpenableTarget(const QString& target)
{
    const QUrl url(target, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid())
        return false;
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp")) &&
           !url.host().isEmpty();
}

void TRUrllabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    const QString target = Target();
    if (IsOpenableTarget(target))
        OpenWebAddress(target);
    else
        DebugLog(QStringLiteral("%1: not opened, not a web or mail address: %2").arg(objectName(), target));
}

void TRUrllabel::enterEvent(QEnterEvent* event)
{
    if (DetectMouse)
        SetFontColor(ActiveColor);
    QLabel::enterEvent(event);
    if (OnMouseEnter)
        OnMouseEnter();
}

void TRUrllabel::leaveEvent(QEvent* event)
{
    if (DetectMouse)
        SetFontColor(Qt::blue);
    QLabel::leaveEvent(event);
    if (OnMouseLeave)
        OnMouseLeave();
}
