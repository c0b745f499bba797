// Members of TZevEdu: the layout.
// The compact and the detailed layout of the main window, the layout button and the page changes.
#include "mainwindow/ZevEdu.h"

#include "core/widgets/VtLang.h"

#include <QLabel>
#include <QLayout>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidgetAction>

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

namespace {

// A single border: the window keeps the given client size.
void SetSingleBorder(QWidget* w, int width, int height)
{
    w->setFixedSize(width, height);
}

void SetSizeableBorder(QWidget* w, int width, int height)
{
    w->setMinimumSize(0, 0);
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    w->resize(width, height);
}

} // namespace

void TZevEdu::UpdateUsrIntf()
{
    auto* layoutButton = Find<QToolButton>(QStringLiteral("ToolButton1"));
    auto* toolBarManager = Find<QToolBar>(QStringLiteral("ToolBarManager"));
    const bool panelTop = !PanelTop->isHidden();
    const int panelHeight = PanelTop->sizeHint().height();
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
            SetSingleBorder(this, 484, 273 - panelHeight);
            layoutButton->setIcon(Image2->pixmap());
            layoutButton->setEnabled(false);
            return;
        }
    }
    layoutButton->setEnabled(true);
    if (formcompact) {
        int clientHeight = panelHeight;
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
        SetSingleBorder(this, 300, clientHeight);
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
    SetSizeableBorder(this, width, height);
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
