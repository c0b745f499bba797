// The compact and the detailed layout of the main window, the layout button and the page changes.
#include "mainwindow/ZevEdu.h"

#include "core/widgets/VtLang.h"

#include <QLabel>
#include <QLayout>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidgetAction>

#include <algorithm>

namespace {

const char* const kListButtons[] = {"ToolButtonRefresh", "ToolButtonZoomSelected", "ToolButtonSelectByClick",
                                    "ToolButtonSelectByRect", "ToolButtonDelete"};
const char* const kPointZoomButtons[] = {"ToolButtonZoomCPraster", "ToolButtonZoomCPdesign"};
const char* const kOneRasterButtons[] = {"ToolButtonCrop", "ToolButtonInfo", "ToolButton4", "ToolButtonSetSrcRaster"};

} // namespace

void TZevEdu::SetToolVisible(const char* name, bool visible)
{
    auto* button = Find<QWidget>(QLatin1String(name));
    // A tool bar shows its widgets through their actions.
    if (auto* bar = button ? qobject_cast<QToolBar*>(button->parentWidget()) : nullptr)
        for (QAction* a : bar->actions())
            if (bar->widgetForAction(a) == button) {
                a->setVisible(visible);
                return;
            }
    if (button)
        button->setVisible(visible);
}

bool TZevEdu::BorderSizeable() const
{
    return minimumSize() != maximumSize();
}

QIcon TZevEdu::LayoutGlyph() const
{
    return Find<QToolButton>(QStringLiteral("ToolButton1"))->icon();
}

QSize TZevEdu::FitClientSize(int width, int height, bool wholePage)
{
    // Controls have their sizes once the window shows; the first layout after showing fits them.
    if (!isVisible())
        return {width, height};
    if (QLayout* l = centralWidget()->layout())
        l->activate();
    int dw = 0, dh = 0;
    const auto need = [&](QWidget* w, QSize wanted) {
        if (w && w->isVisible()) {
            dw = std::max(dw, wanted.width() - w->width());
            if (wholePage)
                dh = std::max(dh, wanted.height() - w->height());
        }
    };
    // The tab captions, the page's tool bar and the big buttons whole; in the detailed layouts and on
    // the calibrated rasters' page also the page's controls and the tool bars at the right edge.
    dw = std::max(dw, PageControl1->tabBar()->sizeHint().width() - PageControl1->width());
    QWidget* page = PageControl1->currentWidget();
    for (auto* bar : page->findChildren<QToolBar*>())
        dw = std::max(dw, bar->sizeHint().width() - bar->width());
    if (!PanelTop->isHidden())
        dw = std::max(dw, PanelTop->sizeHint().width() - PanelTop->width());
    if (wholePage) {
        need(page, page->minimumSizeHint());
        need(Find<QWidget>(QStringLiteral("PanelRight")), Find<QWidget>(QStringLiteral("PanelRight"))->sizeHint());
    }
    return {width + std::max(dw, 0), height + std::max(dh, 0)};
}

void TZevEdu::SetSingleBorder(int width, int height, bool wholePage)
{
    setFixedSize(width, height);
    const QSize fitted = FitClientSize(width, height, wholePage);
    if (fitted != QSize(width, height))
        setFixedSize(fitted);
}

void TZevEdu::SetSizeableBorder(int width, int height)
{
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(width, height);
    const QSize fitted = FitClientSize(width, height, true);
    if (fitted != QSize(width, height))
        resize(fitted);
}

void TZevEdu::UpdateUsrIntf()
{
    auto* layoutButton = Find<QToolButton>(QStringLiteral("ToolButton1"));
    auto* toolBarManager = Find<QToolBar>(QStringLiteral("ToolBarManager"));
    const bool panelTop = !PanelTop->isHidden();
    const int panelHeight = PanelTop->minimumHeight();
    QWidget* page = PageControl1->currentWidget();

    if (page == TabSheet1) {
        for (const char* b : kListButtons)
            SetToolVisible(b, false);
        for (const char* b : kPointZoomButtons)
            SetToolVisible(b, false);
        if (!panelTop) {
            if (!formcompact) {
                frmHeight1 = height();
                frmWidth1 = width();
            }
            SetSingleBorder(484, 273 - panelHeight, true);
            layoutButton->setIcon(Image2->pixmap());
            layoutButton->setEnabled(false);
            return;
        }
    }
    layoutButton->setEnabled(true);
    // The list's own tool bar serves the list, which only the detailed layout shows.
    Find<QToolBar>(QStringLiteral("ToolBarRight"))->setVisible(!formcompact);
    if (formcompact) {
        const QMargins margins = centralWidget()->layout()->contentsMargins();
        int clientHeight = panelHeight + margins.top() + margins.bottom();
        if (!panelTop) {
            if (QLayout* l = layout())
                l->activate();
            const int pageTop = TabSheet3->mapTo(this, QPoint(0, 0)).y() + TabSheet3->contentsRect().top();
            clientHeight = pageTop + toolBarManager->sizeHint().height() + 1;
            for (const char* b : kOneRasterButtons)
                SetToolVisible(b, false);
            toolBarManager->updateGeometry();
        }
        layoutButton->setIcon(Image3->pixmap());
        ButtonCalType->setFixedWidth(115);
        SetSingleBorder(300, clientHeight, false);
        ListViewRas->selectAll();
        return;
    }
    int width = this->width(), height = this->height();
    if (!panelTop) {
        height = frmHeight1;
        width = frmWidth1;
    }
    if (page == TabSheet3) {
        for (const char* b : kOneRasterButtons)
            SetToolVisible(b, true);
        for (const char* b : kListButtons)
            SetToolVisible(b, true);
        for (const char* b : kPointZoomButtons)
            SetToolVisible(b, false);
    } else if (page == TabSheet2) {
        for (const char* b : kListButtons)
            SetToolVisible(b, false);
        for (const char* b : kPointZoomButtons)
            SetToolVisible(b, true);
    }
    layoutButton->setIcon(Image2->pixmap());
    toolBarManager->updateGeometry();
    Find<QToolBar>(QStringLiteral("ToolBarRight"))->updateGeometry();
    SetSizeableBorder(width, height);
    ButtonCalType->setFixedWidth(155);
}

void TZevEdu::showEvent(QShowEvent* e)
{
    ui::MainForm::showEvent(e);
    // The compact height is measured on the laid-out pages, which exist only once the window shows.
    if (!laidOutShown_) {
        laidOutShown_ = true;
        QMetaObject::invokeMethod(this, &TZevEdu::UpdateUsrIntf, Qt::QueuedConnection);
    }
}

void TZevEdu::ToolButton1Click()
{
    auto* layoutButton = Find<QToolButton>(QStringLiteral("ToolButton1"));
    if (formcompact) {
        resize(frmWidth1, frmHeight1);
        layoutButton->setToolTip(TranslateMsg(QStringLiteral("HideDetails"), QStringLiteral("Ukryj szczegóły")));
        formcompact = false;
    } else {
        frmHeight1 = height();
        frmWidth1 = width();
        layoutButton->setToolTip(TranslateMsg(QStringLiteral("ShowDetails"), QStringLiteral("Pokaż szczegóły")));
        formcompact = true;
    }
    if (auto* speed = Find<QWidget>(QStringLiteral("SpeedButton1")))
        speed->setToolTip(layoutButton->toolTip());
    UpdateUsrIntf();
}

void TZevEdu::PageControl1Change()
{
    // The size the user gave the detailed layout of the page being left is kept.
    QWidget* left = pageShown_;
    pageShown_ = PageControl1->currentWidget();
    if ((left == TabSheet3 || left == TabSheet2) && !formcompact && PanelTop->isHidden()) {
        frmHeight1 = height();
        frmWidth1 = width();
    }
    UpdateUsrIntf();
    if (pageShown_ == TabSheet3) {
        UpdateRasterList();
        ListViewRas->setFocus();
    }
}
