#include "core/widgets/RUrllabel.h"

#include "core/LAMWcommon.h"
#include "core/MessageText.h"
#include "core/vtDebug.h"
#include "platform/ui/DialogService.h"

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
    // An address that already names its scheme goes as it stands.
    const auto with = [this](QLatin1String scheme) { return url_.startsWith(scheme, Qt::CaseInsensitive) ? url_ : scheme + url_; };
    switch (UrlType) {
    case TUrlType::Http:
        return url_.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ? url_ : with(QLatin1String("http://"));
    case TUrlType::Mail: return QStringLiteral("mailto:") + url_ + QStringLiteral("?Subject=") + mailSubject_;
    case TUrlType::Ftp: return with(QLatin1String("ftp://"));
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
    if (!IsOpenableTarget(target)) {
        DebugLog(QStringLiteral("%1: not opened, not a web or mail address: %2").arg(objectName(), target));
        return;
    }
    if (!OpenWebAddress(target)) {
        DebugLog(QStringLiteral("%1: nothing opened %2").arg(objectName(), target));
        ui::MessageDlg(FilledMessage(TranslateMsg(QStringLiteral("msgUrlNotOpened"),
                                                  QStringLiteral("Nie można otworzyć adresu %s: w systemie brak programu, który go otwiera.")),
                                     {target}),
                       ui::MsgDlgType::Warning, ui::mbOK);
    }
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
