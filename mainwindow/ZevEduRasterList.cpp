// Members of TZevEdu: the raster list.
// The raster list: the records of the rasters in the drawing, shown in the list view.
#include "mainwindow/ZevEdu.h"

#include "cadexchange/CadRasters.h"
#include "cadlink/CadLinkState.h"
#include "core/MyUtls.h"
#include "core/vtDebug.h"
#include "platform/os/LogCaught.h"

#include <QFileInfo>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

QString ShownName(const TRas& ras, bool isSource)
{
    const QString name = QFileInfo(ras.FilePath).fileName();
    return isSource ? u'*' + name : name;
}

} // namespace

PRas TZevEdu::GetRasterFromRasLstByFilePath(const QString& filePath) const
{
    for (PRas r : rasLst_)
        if (r->FilePath == filePath)
            return r;
    return nullptr;
}

void TZevEdu::UpdateRasterList()
{
    if (!PageControl1->isTabVisible(PageControl1->indexOf(TabSheet3)))
        return;
    for (PRas r : {source_, destination_})
        if (r && !InRasLst(r))
            rasLst_.append(r);

    // The listing marks every record absent first. When it fails, each record takes back the mark it
    // had: the list keeps its rasters, and a source or destination outside the drawing stays out.
    QList<bool> present;
    present.reserve(rasLst_.size());
    for (PRas r : rasLst_)
        present << r->PresentInDrawing;
    if (CadReadRasterList(rasLst_) == crNotDone) {
        DebugLog(QStringLiteral("The drawing's rasters were not listed: the raster list is kept"));
        for (qsizetype i = 0; i < rasLst_.size(); ++i)
            rasLst_[i]->PresentInDrawing = present[i];
    }

    bool changed = ListViewRas->topLevelItemCount() != rasLst_.size();
    for (qsizetype i = rasLst_.size() - 1; i >= 0; --i)
        if (!rasLst_[i]->PresentInDrawing) {
            PRas gone = rasLst_.takeAt(i);
            ReleaseRas(gone);
            changed = true;
        }
    for (int i = 0; !changed && i < rasLst_.size(); ++i) {
        const QString caption = ListViewRas->topLevelItem(i)->text(0);
        const TRas& r = *rasLst_[i];
        changed = caption != ShownName(r, false) && caption != ShownName(r, true);
    }
    if (changed) {
        ListViewRas->clear();
        for (PRas r : rasLst_)
            new QTreeWidgetItem(ListViewRas, {ShownName(*r, r == source_), r->FilePath});
    }
    UpdateRasterListSrcInfo();
    if (formcompact)
        ListViewRas->selectAll();
    UpdateRasterEditButtons();
}

void TZevEdu::UpdateRasterListSrcInfo()
{
    for (int i = 0; i < ListViewRas->topLevelItemCount() && i < rasLst_.size(); ++i) {
        QTreeWidgetItem* item = ListViewRas->topLevelItem(i);
        const QString caption = item->text(0);
        const bool isSource = rasLst_[i] == source_;
        if (caption.startsWith(u'*') && !isSource)
            item->setText(0, caption.mid(1));
        else if (!caption.startsWith(u'*') && isSource)
            item->setText(0, u'*' + caption);
    }
    // The names whole: the paths beside them may scroll.
    ListViewRas->resizeColumnToContents(0);
}

bool TZevEdu::ProcessRasters(const TProcessRastersCallback& callback, bool onlySelected, QString& strparam, void* otherparam)
{
    if (onlySelected && ListViewRas->selectedItems().isEmpty())
        return false;
    if (rasLst_.isEmpty()) {
        ListViewRas->clear();
        return false;
    }
    if (ListViewRas->topLevelItemCount() != rasLst_.size()) {
        UpdateRasterList();
        return false;
    }
    bool called = false, allSucceeded = true, Continue = true;
    for (int i = ListViewRas->topLevelItemCount() - 1; i >= 0 && Continue; --i) {
        QTreeWidgetItem* item = ListViewRas->topLevelItem(i);
        if ((onlySelected && !item->isSelected()) || rasLst_[i]->FilePath != item->text(1))
            continue;
        PRas ras = rasLst_[i]; // the callback may change its copy, never the list
        called = true;
        try {
            callback(ras, Continue, strparam, otherparam);
        } catch (...) {
            LogCaught("TZevEdu::ProcessRasters");
            allSucceeded = false;
        }
    }
    return called && allSucceeded;
}
