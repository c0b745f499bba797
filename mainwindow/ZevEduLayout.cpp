// Members of TZevEdu: the layout.
// The compact and the detailed layout of the main window, the layout button and the page changes.
#include "mainwindow/ZevEdu.h"

#include "core/widgets/VtLang.h"
#include "core/widgets/vtgrid.h"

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

// Shows or hides a button, through its action when a tool bar holds it.
void SetToolVisible(QWidget* button, bool visible)
{
    if (auto* bar = button ? qobject_cast<QToolBar*>(button->parentWidget()) : nullptr)
        for (QAction* a : bar->actions())
            if (bar->widgetForAction(a) == button) {
                a->setVisible(visible);
                return;
            }
    if (button)
        button->setVisible(visible);
}

} // namespace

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
    // What the controls ask for, from their size hints and the layouts' margins, so that the answer does
    // not wait for the window system to resize the window.
    const QMargins m = centralWidget()->layout()->contentsMargins();
    const int spacing = 2;
    QWidget* page = PageControl1->currentWidget();
    QWidget* right = Find<QWidget>(QStringLiteral("PanelRight"));
    const int frame = page->width() > 0 ? std::max(0, (PageControl1->width() - page->width()) / 2) : 2;
    const QSize rightHint = right->isHidden() ? QSize(0, 0) : right->sizeHint();
    int pageWidth = 0;
    for (auto* bar : page->findChildren<QToolBar*>())
        pageWidth = std::max(pageWidth, bar->sizeHint().width());
    if (wholePage)
        pageWidth = std::max(pageWidth, page->minimumSizeHint().width());
    const int tabsWidth = std::max(PageControl1->tabBar()->sizeHint().width(), pageWidth + 2 * frame);
    int needWidth = m.left() + m.right() + tabsWidth + spacing + rightHint.width();
    if (!PanelTop->isHidden())
        needWidth = std::max(needWidth, m.left() + m.right() + PanelTop->sizeHint().width());
    int needHeight = 0;
    if (wholePage) {
        const int top = m.top() + m.bottom() + (PanelTop->isHidden() ? 0 : PanelTop->minimumHeight() + spacing);
        const int pageHeight = PageControl1->tabBar()->sizeHint().height() + 2 * frame + page->minimumSizeHint().height();
        needHeight = top + std::max(pageHeight, rightHint.height());
    }
    return {std::max(width, needWidth), std::max(height, needHeight)};
}

void TZevEdu::SetSingleBorder(int width, int height, bool wholePage)
{
    setFixedSize(FitClientSize(width, height, wholePage));
}

void TZevEdu::SetSizeableBorder(int width, int height)
{
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(FitClientSize(width, height, true));
}

void TZevEdu::UpdateUsrIntf()
{
    auto* layoutButton = Find<QToolButton>(QStringLiteral("ToolButton1"));
    auto* toolBarManager = Find<QToolBar>(QStringLiteral("ToolBarManager"));
    const bool panelTop = !PanelTop->isHidden();
    const int panelHeight = PanelTop->minimumHeight();
    QWidget* page = PageControl1->currentWidget();
    // The big-button panel alone is the compact layout when it shows: the pages and their tool bars
    // below it would be a strip.
    QWidget* body = PageControl1->parentWidget();
    body->setVisible(!(formcompact && panelTop));

    if (page == TabSheet1) {
        for (const char* b : kListButtons)
            SetToolVisible(Find<QWidget>(QLatin1String(b)), false);
        for (const char* b : kPointZoomButtons)
            SetToolVisible(Find<QWidget>(QLatin1String(b)), false);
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
            for (const char* b : kOneRasterButtons)
                SetToolVisible(Find<QWidget>(QLatin1String(b)), false);
            // The page shows its tool bar alone, at its full height: the list or the table below would
            // squeeze it.
            ListViewRas->setVisible(false);
            CalGrdView->setVisible(false);
            toolBarManager->updateGeometry();
            if (QLayout* l = layout())
                l->activate();
            const int pageTop = TabSheet3->mapTo(this, QPoint(0, 0)).y() + TabSheet3->contentsRect().top();
            auto* pageBar = page == TabSheet2 ? Find<QToolBar>(QStringLiteral("ToolBar5")) : toolBarManager;
            clientHeight = pageTop + pageBar->sizeHint().height() + 1;
        }
        layoutButton->setIcon(Image3->pixmap());
        ButtonCalType->setFixedWidth(115);
        calPage_->ShowCalMethodCaption();
        SetSingleBorder(300, clientHeight, false);
        ListViewRas->selectAll();
        return;
    }
    int width = this->width(), height = this->height();
    if (!panelTop) {
        height = frmHeight1;
        width = frmWidth1;
    }
    ListViewRas->setVisible(true);
    CalGrdView->setVisible(true);
    if (page == TabSheet3) {
        for (const char* b : kOneRasterButtons)
            SetToolVisible(Find<QWidget>(QLatin1String(b)), true);
        for (const char* b : kListButtons)
            SetToolVisible(Find<QWidget>(QLatin1String(b)), true);
        for (const char* b : kPointZoomButtons)
            SetToolVisible(Find<QWidget>(QLatin1String(b)), false);
    } else if (page == TabSheet2) {
        for (const char* b : kListButtons)
            SetToolVisible(Find<QWidget>(QLatin1String(b)), false);
        for (const char* b : kPointZoomButtons)
            SetToolVisible(Find<QWidget>(QLatin1String(b)), true);
    }
    layoutButton->setIcon(Image2->pixmap());
    toolBarManager->updateGeometry();
    Find<QToolBar>(QStringLiteral("ToolBarRight"))->updateGeometry();
    ButtonCalType->setFixedWidth(155);
    calPage_->ShowCalMethodCaption();
    SetSizeableBorder(width, height);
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

void TZevEdu::ShowCalibrationTable()
{
    PageControl1->setCurrentWidget(TabSheet2);
    if (auto* b = Find<QToolButton>(QStringLiteral("ToolButton1"))) {
        b->setChecked(true);
        b->setToolTip(QStringLiteral("Ukryj szczegóły"));
    }
    formcompact = false;
    // The compact layout's single border would keep the narrow size.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(frmWidth1, frmHeight1);
    UpdateUsrIntf();
}
