#include "platform/ui/Glyphs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QStandardPaths>
#include <QToolButton>

namespace ui {

namespace {

constexpr auto kShippedTheme = "Tango";

} // namespace

void UseIconTheme()
{
    static const bool done = [] {
        // Platforms without a desktop (offscreen) search no icon folders: the system's data folders too.
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString& dir :
             QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory))
            if (!paths.contains(dir))
                paths << dir;
        QIcon::setThemeSearchPaths(paths);
        const QString desktop = QIcon::themeName();
        if (desktop.isEmpty() || desktop == u"hicolor")
            QIcon::setThemeName(QLatin1String(kShippedTheme));
        else
            QIcon::setFallbackThemeName(QLatin1String(kShippedTheme));
        return true;
    }();
    (void)done;
}

QIcon Glyph(const char* themeName, QStyle::StandardPixmap fallback)
{
    UseIconTheme();
    QIcon icon = themeName ? QIcon::fromTheme(QLatin1String(themeName)) : QIcon();
    if (icon.isNull() && fallback != QStyle::SP_CustomBase)
        icon = QApplication::style()->standardIcon(fallback);
    return icon;
}

void SetGlyph(QAbstractButton* button, const char* themeName, QStyle::StandardPixmap fallback, const QString& caption)
{
    if (!button)
        return;
    const QIcon icon = Glyph(themeName, fallback);
    button->setIcon(icon);
    auto* tool = qobject_cast<QToolButton*>(button);
    if (icon.isNull()) {
        button->setText(caption);
        if (tool)
            tool->setToolButtonStyle(Qt::ToolButtonTextOnly);
    } else if (tool) {
        tool->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
}

} // namespace ui
