// What a person sees of a window: every visible button shows a glyph or a caption, no caption, label,
// tab, table heading or tool bar is cut at the font in use, and tool bars draw their glyphs whole.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <vector>

namespace face {

inline QString Shown(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return text;
}

inline int TextWidth(const QWidget* w, const QString& text)
{
    int width = 0;
    for (const QString& line : Shown(text).split(QLatin1Char('\n')))
        width = std::max(width, w->fontMetrics().horizontalAdvance(line));
    return width;
}

// Whether a person sees the widget: shown up to the window, with some of it inside the window.
inline bool Seen(const QWidget* w, const QWidget* window)
{
    if (!w->isVisibleTo(window))
        return false;
    const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
    return inWindow.intersects(window->rect());
}

// The faults of one window, each naming the control.
inline QStringList Faults(QWidget* window)
{
    QStringList faults;
    const auto fault = [&](const QWidget* w, const QString& what) {
        faults << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName()) +
                      QStringLiteral(": ") + what;
    };
    const QRect area = window->rect();
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Qt's own parts are left out, but for a page control's tabs.
        if (!Seen(w, window) || (w->objectName().startsWith(QLatin1String("qt_")) && !qobject_cast<QTabBar*>(w)))
            continue;
        const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
        QStyle* style = w->style();
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (qobject_cast<QTabBar*>(w->parentWidget()))
                continue; // the tab bar's scroll buttons
            auto* tool = qobject_cast<QToolButton*>(b);
            const bool glyph = !b->icon().isNull() || (tool && tool->arrowType() != Qt::NoArrow);
            const bool textShown = !b->text().isEmpty() && !(tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && glyph);
            if (!glyph && b->text().isEmpty())
                fault(w, QStringLiteral("neither glyph nor caption"));
            if (!area.contains(inWindow))
                fault(w, QStringLiteral("cut by the window's edge"));
            if (textShown) {
                int needed = TextWidth(b, b->text());
                if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b))
                    needed += style->pixelMetric(QStyle::PM_IndicatorWidth) + style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
                else
                    needed += 4 + (glyph ? b->iconSize().width() + 4 : 0);
                if (tool && tool->popupMode() == QToolButton::InstantPopup && tool->menu())
                    needed += style->pixelMetric(QStyle::PM_MenuButtonIndicator);
                if (needed > b->width())
                    fault(w, QStringLiteral("caption \"%1\" needs %2 of %3 pixels").arg(b->text()).arg(needed).arg(b->width()));
                if (b->fontMetrics().height() > b->height())
                    fault(w, QStringLiteral("caption \"%1\" needs %2 of %3 pixels in height")
                                 .arg(b->text()).arg(b->fontMetrics().height()).arg(b->height()));
            }
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->wordWrap() || label->text().isEmpty() || label->property("elidesText").toBool())
                continue;
            const int needed = TextWidth(label, label->text()) + 2 * label->margin();
            if (needed > label->contentsRect().width())
                fault(w, QStringLiteral("text \"%1\" needs %2 of %3 pixels").arg(label->text()).arg(needed).arg(label->contentsRect().width()));
            const int lines = int(Shown(label->text()).count(QLatin1Char('\n'))) + 1;
            if (lines * label->fontMetrics().height() > label->contentsRect().height())
                fault(w, QStringLiteral("text \"%1\" needs %2 of %3 pixels in height")
                             .arg(label->text()).arg(lines * label->fontMetrics().height()).arg(label->contentsRect().height()));
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            // A tab bar narrower than its tabs shortens their captions or scrolls them.
            if (tabs->sizeHint().width() > tabs->width())
                fault(w, QStringLiteral("tabs need %1 of %2 pixels").arg(tabs->sizeHint().width()).arg(tabs->width()));
        } else if (auto* bar = qobject_cast<QToolBar*>(w)) {
            for (auto* ext : bar->findChildren<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
                if (ext->isVisibleTo(window))
                    fault(w, QStringLiteral("controls hidden behind the overflow arrow"));
        } else if (auto* table = qobject_cast<QTableView*>(w)) {
            QAbstractItemModel* model = table->model();
            if (!model || table->horizontalHeader()->isVisible() || model->rowCount() == 0)
                continue; // only grids whose first row is their heading
            for (int c = 0; c < model->columnCount(); ++c) {
                if (table->isColumnHidden(c))
                    continue;
                const QString heading = model->index(0, c).data().toString();
                const int needed = TextWidth(table, heading) + 4;
                if (needed > table->columnWidth(c))
                    fault(w, QStringLiteral("heading \"%1\" needs %2 of %3 pixels").arg(heading).arg(needed).arg(table->columnWidth(c)));
            }
        }
        if (auto* tree = qobject_cast<QTreeView*>(w)) {
            QHeaderView* header = tree->header();
            for (int c = 0; header->isVisible() && c < header->count(); ++c) {
                const QString heading = tree->model()->headerData(c, Qt::Horizontal).toString();
                const int needed = TextWidth(header, heading) + 2 * style->pixelMetric(QStyle::PM_HeaderMargin);
                if (!header->isSectionHidden(c) && needed > header->sectionSize(c))
                    fault(w, QStringLiteral("heading \"%1\" cut").arg(heading));
            }
        }
    }
    return faults;
}

// The seen tool bars: each control whole inside its bar, each button's glyph drawn at least `minimum`
// pixels.
inline QStringList Glyphs(QWidget* window, int minimum = 16)
{
    QStringList faults;
    for (QToolBar* bar : window->findChildren<QToolBar*>()) {
        if (!Seen(bar, window))
            continue;
        for (QAction* a : bar->actions()) {
            QWidget* w = bar->widgetForAction(a);
            if (!w || !a->isVisible() || a->isSeparator() || !w->isVisibleTo(bar))
                continue;
            const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
            if (!bar->contentsRect().contains(w->geometry()))
                faults << name + QStringLiteral(": cut by its tool bar");
            auto* b = qobject_cast<QToolButton*>(w);
            if (!b || b->icon().isNull())
                continue;
            const int drawn = std::min({b->iconSize().height(), b->height() - 4, b->width() - 4});
            if (drawn < minimum)
                faults << name + QStringLiteral(": glyph drawn at %1 of %2 pixels").arg(drawn).arg(minimum);
        }
    }
    return faults;
}

// Controls that show a text and cover one another: two seen ones, neither inside the other, whose
// areas in the window cross.
inline QStringList Overlaps(QWidget* window)
{
    std::vector<QWidget*> texts;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!Seen(w, window) || w->objectName().startsWith(QLatin1String("qt_")) || qobject_cast<QTabBar*>(w->parentWidget()))
            continue;
        auto* b = qobject_cast<QAbstractButton*>(w);
        auto* l = qobject_cast<QLabel*>(w);
        if ((b && !b->text().isEmpty()) || (l && !l->text().isEmpty()) || qobject_cast<QLineEdit*>(w)
            || qobject_cast<QAbstractItemView*>(w) || qobject_cast<QGroupBox*>(w) || qobject_cast<QProgressBar*>(w))
            texts.push_back(w);
    }
    const auto name = [](const QWidget* w) {
        return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    };
    QStringList faults;
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = i + 1; j < texts.size(); ++j) {
            QWidget* a = texts[i];
            QWidget* b = texts[j];
            if (a->isAncestorOf(b) || b->isAncestorOf(a))
                continue;
            const QRect ra(a->mapTo(window, QPoint(0, 0)), a->size());
            const QRect rb(b->mapTo(window, QPoint(0, 0)), b->size());
            if (ra.intersects(rb))
                faults << name(a) + QStringLiteral(" and ") + name(b) + QStringLiteral(": overlap");
        }
    return faults;
}

} // namespace face
