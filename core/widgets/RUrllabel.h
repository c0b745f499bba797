// The hyperlink label: blue and underlined, red under the mouse; a click opens its target with the
// system's handler, and says so when nothing can open it.
#pragma once

#include <QColor>
#include <QLabel>
#include <functional>

enum class TUrlType { Http, Mail, Ftp, Custom };

class TRUrllabel : public QLabel {
    Q_OBJECT
public:
    explicit TRUrllabel(QWidget* parent = nullptr);

    bool DetectMouse = true;
    TUrlType UrlType = TUrlType::Http;
    QString CustomUrlType;
    QColor ActiveColor = Qt::red;
    QString URL() const { return url_; }
    void SetURL(const QString& url);
    QString MailSubject() const { return mailSubject_; }
    // Only for the Mail kind; otherwise logged and the old subject kept.
    void SetMailSubject(const QString& subject);

    std::function<void()> OnMouseEnter;
    std::function<void()> OnMouseLeave;

    // The address a click opens: for the web and ftp kinds the URL behind its scheme, unless it names one.
    QString Target() const;
    // Whether a target may be opened: http, https, mailto and ftp addresses only.
    static bool IsOpenableTarget(const QString& target);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void SetFontColor(const QColor& color);

    QString url_;
    QString mailSubject_;
};
