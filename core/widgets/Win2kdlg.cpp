/*
 * Shows Qt's own file dialog for a filter written as "description|patterns" pairs and a 1-based
 * type index. The helpers translate between that form and Qt's name filters; Execute fills the
 * dialog from the object's fields, keeps FilterIndex in step with the type box while it is open,
 * and writes FileName back only on success.
 */
#include "core/widgets/Win2kdlg.h"

#include "platform/ui/DialogService.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>

// "Text|*.txt;*.log|All|*.*" gives "Text (*.txt *.log)" and "All (*)". A last description without
// patterns is dropped.
QStringList QtNameFilters(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString pattern = p.trimmed();
            // Qt takes "*.*" literally and would hide names without a dot.
            patterns << (pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
        }
        filters << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters;
}

// An index outside 1 to the number of types falls back to the first type.
QString QtNameFilterAt(const QString& filter, int filterIndex)
{
    const QStringList filters = QtNameFilters(filter);
    if (filters.isEmpty())
        return {};
    return filterIndex >= 1 && filterIndex <= filters.size() ? filters[filterIndex - 1] : filters.first();
}

// An unknown filter gives 0, as indexOf answers -1.
int FilterIndexOf(const QString& filter, const QString& qtNameFilter)
{
    return int(QtNameFilters(filter).indexOf(qtNameFilter)) + 1;
}

namespace {

// The 1-based type chosen in the dialog. The type box shows the descriptions alone, and the dialog
// answers what the box shows, so the type is taken from the box's position.
int ChosenType(const QFileDialog& dialog, const QString& filter)
{
    // This is the object name inside Qt's own dialog, so the lookup depends on DontUseNativeDialog
    // being set in Execute.
    if (auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
        return types->currentIndex() + 1;
    return FilterIndexOf(filter, dialog.selectedNameFilter());
}

} // namespace

bool TFileDialogEx::Execute()
{
    QFileDialog dialog(nullptr, Title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !OverwritePrompt);
    dialog.setAcceptMode(save_ ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save_ ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QStringList filters = QtNameFilters(Filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(QtNameFilterAt(Filter, FilterIndex));
        // Read back because the index may have been out of range: 9 with two types becomes 1.
        FilterIndex = ChosenType(dialog, Filter);
    }
    dialog.setDefaultSuffix(DefaultExt);
    const QFileInfo given(FileName);
    QString folder = InitialDir;
    // InitialDir wins over the folder in FileName, which counts only if the name contains a '/'.
    if (folder.isEmpty() && FileName.contains(QLatin1Char('/')))
        folder = given.absolutePath();
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
    if (!FileName.isEmpty())
        dialog.selectFile(given.fileName());
    // Connected after the initial selection, so OnTypeChange is not called for it. FilterIndex is
    // updated first, so the handler sees the new type; the change remains even if the dialog is
    // then cancelled.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [this, &dialog] {
        FilterIndex = ChosenType(dialog, Filter);
        if (OnTypeChange)
            OnTypeChange();
    });

    // Valid only from here until DialogClose has returned, because the dialog lives on this stack
    // frame.
    dialog_ = &dialog;
    DialogShow(dialog);
    ui::DialogRequest request;
    request.kind = save_ ? ui::DialogKind::SaveFile : ui::DialogKind::OpenFile;
    request.caption = Title;
    request.filter = Filter;
    request.defaultExt = DefaultExt;
    request.folder = folder;
    request.value = FileName;
    request.overwritePrompt = OverwritePrompt;
    request.setValue = [&dialog](const QString& value) { dialog.selectFile(value); };
    const int result = ui::ShowModal(dialog, request);
    const QStringList chosen = dialog.selectedFiles();
    // An accepted dialog still counts as cancelled when it yields no name or an existing folder.
    const bool ok = result == ui::mrOk && !chosen.isEmpty() && !chosen.first().isEmpty() &&
                    !QFileInfo(chosen.first()).isDir();
    if (ok) {
        FileName = chosen.first();
        if (!filters.isEmpty())
            FilterIndex = ChosenType(dialog, Filter);
    }
    DialogClose(dialog);
    dialog_ = nullptr;
    return ok;
}
