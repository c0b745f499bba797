// Members of TZevEdu: the command table.
// The commands of the main window wired to their jobs: help and options, the CAD settings, the update
// check and the about box, the list's commands, detaching and deleting, and the source and destination
// buttons.
#include "mainwindow/ZevEdu.h"

#include "cadexchange/CadRasters.h"
#include "cadlink/CadLink.h"
#include "calibration/WorldFile.h"
#include "core/MessageText.h"
#include "core/AppIniFile.h"
#include "core/widgets/About.h"
#include "core/widgets/ColorPicker.h"
#include "core/widgets/TarnwellApplication.h"
#include "core/widgets/VtLang.h"
#include "core/vtDebug.h"
#include "mainwindow/HelpViewer.h"
#include "mainwindow/options/Options.h"
#include "mainwindow/raster/UndoFile.h"
#include "platform/ui/DialogService.h"

#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <new>

namespace {

void ShowHelp()
{
    ShowHelpTopic(AppHelpFile());
}

void ShowAbout()
{
    TAboutBox box;
    ui::ShowModal(box);
}

} // namespace

// Needs ToolButton1 and the menus of BuildMenus to exist, since it looks them up and extends them.
// It must in turn come before WireCommands, which finds the components made here by name.
void TZevEdu::BuildCommandComponents()
{
    auto* speed = Named(*this, new QToolButton(PanelTop), "SpeedButton1", "TSpeedButton");
    speed->setToolTip(QStringLiteral("Pokaż szczegóły"));
    PanelTop->layout()->addWidget(speed);
    // These two labels stay hidden and just hold the pixmaps of the two layout glyphs under their
    // component names.
    Image2 = Named(*this, new QLabel(this), "Image2", "TImage");
    Image2->setPixmap(LayoutGlyphPixmap(false));
    Image2->hide();
    Image3 = Named(*this, new QLabel(this), "Image3", "TImage");
    Image3->setPixmap(LayoutGlyphPixmap(true));
    Image3->hide();
    Find<QToolButton>(QStringLiteral("ToolButton1"))->setCheckable(true);
    // The pages keep their controls where they are: a window smaller than they need clips them, so that
    // both layouts can take their sizes.
    PageControl1->setMinimumSize(1, 1);

    // The menu already has its first items from BuildMenus; these three are added below them.
    auto* list = Find<QMenu>(QStringLiteral("PopupMenuListViewRas"));
    MenuItem(list, "MenuItemOpenSelectedFileLocations", "Otwórz lokalizację zaznaczonych rastrów");
    MenuItem(list, "MenuItemOpenSelectedFileLocationsWithGeoRef", "Otwórz lokalizację zaznaczonych rastrów wraz z georeferencjami");
    MenuItem(list, "MenuItemDeleteSelectedFilesWithGeoRef", "Odłącz i usuń z dysku wraz z georeferencjami");

    auto* tools = Named(*this, new QMenu(this), "PopupMenuEditTools", "TPopupMenu");
    MenuItem(tools, "MenuItemResampleRotated", "Wyprostuj obrócone rastry");
    MenuItem(tools, "MenuItemMergeRasters", "Połącz rastry");
    MenuItem(tools, "MenuItemSetRasterColorToActiveCadColor", "Zmień kolor rastrów na aktywny kolor CAD");
    // The submenu's own action is registered under the base name, so the whole submenu can be
    // enabled or disabled as one command. Its two items get the base name plus a suffix, such as
    // "MenuItemSetVisibilityOn", which are the names WireCommands looks up.
    for (const auto& [name, caption] : {std::pair{"MenuItemSetVisibility", "Ustaw widoczność"},
                                        std::pair{"MenuItemSetTransparency", "Ustaw przezroczystość"}}) {
        auto* sub = new QMenu(QString::fromUtf8(caption), tools);
        Named(*this, sub->menuAction(), name, "TMenuItem");
        tools->addMenu(sub);
        MenuItem(sub, (QByteArray(name) + "On").constData(), "Włącz");
        MenuItem(sub, (QByteArray(name) + "Off").constData(), "Wyłącz");
    }
    MenuItem(tools, "MenuItemFindAndAttach", "Podłacz rastry z folderu przez wskazanie");

    auto* undo = Named(*this, new QMenu(this), "PopupMenuUndo", "TPopupMenu");
    MenuItem(undo, "MenuItemUndoLastEdited", "Cofnij zmiany na ostatnio edytowanym rastrze");
    MenuItem(undo, "MenuItemUndoAll", "Cofnij zmiany edycyjne na wszystkich rastrach");
}

// Binds each component name to its job and sets its starting state. The components must already
// exist, and BuildComponents must already have disabled its buttons and actions, or the states set
// here would be lost again.
void TZevEdu::WireCommands()
{
    commandGuard_ = new ui::CommandGuard(this);
    // Connects the command first and then sets its state through the guard, the same path that
    // SetCommandsEnabled uses later.
    const auto guarded = [this](QObject* target, std::function<void()> command, bool enabled) {
        GuardCommand(target, std::move(command));
        commandGuard_->SetCommandEnabled(target, enabled);
    };
    // Commands start enabled unless the call says otherwise; those that depend on a selection or
    // on a raster pass false.
    const auto on = [&](const char* name, std::function<void()> command, bool enabled = true) {
        guarded(Component(QLatin1String(name)), std::move(command), enabled);
    };
    on("ToolButton2", [this] { PopupBelow("PopupMenu1", "ToolButton2"); });
    on("Pomoc1", [] { ShowHelp(); });
    on("Opcje1", [this] { ShowOptions(); });
    on("UstawieniaCAD1", [] { ShowCadSettings(true); });
    on("Aktualizacje1", [] { CheckForUpdatesNow(); });
    on("Oprogramie1", [] { ShowAbout(); });
    on("ToolButton1", [this] { ToolButton1Click(); });
    on("SpeedButton1", [this] { ToolButton1Click(); });
    on("ToolButtonEditTools", [this] { PopupBelow("PopupMenuEditTools", "ToolButtonEditTools"); });

    // Enabled by the selection (UpdateRasterEditButtons).
    on("ToolButtonInfo", [this] { listCommands_->InfoOfSelectedRaster(); }, false);
    on("ToolButtonSetSrcRaster", [this] { listCommands_->MakeSelectedRasterSource(); }, false);
    on("ToolButtonDelete", [this] { DetachSelectedRasters(false); }, false);
    on("MenuItemDeleteSelectedFilesWithGeoRef", [this] { DetachSelectedRasters(true); }, false);
    on("MenuItemOpenSelectedFileLocations", [this] { listCommands_->ShowRastersInExplorer(true, false); }, false);
    on("MenuItemOpenSelectedFileLocationsWithGeoRef", [this] { listCommands_->ShowRastersInExplorer(true, true); }, false);
    on("MenuItemRasterPreview", [this] { listCommands_->PreviewSelectedRaster(); }, false);
    on("MenuItemCopyPathToClipboard", [this] { listCommands_->CopySelectedPathToClipboard(); }, false);
    on("MenuItemSetRasterColorToActiveCadColor", [this] { listCommands_->SetSelectedRastersDisplay(0, true); }, false);
    // These two open a submenu and have nothing to run. The empty command registers them with the
    // guard, so the selection can enable them. Their On and Off items can stay enabled, because a
    // disabled submenu cannot be opened.
    on("MenuItemSetVisibility", [] {}, false);
    on("MenuItemSetTransparency", [] {}, false);
    // The first argument selects the property: 0 is the colour, 1 the visibility and 2 the
    // transparency.
    on("MenuItemSetVisibilityOn", [this] { listCommands_->SetSelectedRastersDisplay(1, true); });
    on("MenuItemSetVisibilityOff", [this] { listCommands_->SetSelectedRastersDisplay(1, false); });
    on("MenuItemSetTransparencyOn", [this] { listCommands_->SetSelectedRastersDisplay(2, true); });
    on("MenuItemSetTransparencyOff", [this] { listCommands_->SetSelectedRastersDisplay(2, false); });

    // The source and destination buttons follow SetSrcRas and SetDstRas (EnableSrcButtons, EnableDstButtons).
    const auto source = [this] { return SourceRaster(); };
    const auto destination = [this] { return DestinationRaster(); };
    // One pass wires the source group and one the destination group. Both getters are wrapped in
    // std::function because two lambdas have different types and the list needs a single one.
    for (const auto& [suffix, raster] : {std::pair{QStringLiteral("Src"), std::function<PRas()>(source)},
                                         std::pair{QStringLiteral("Dst"), std::function<PRas()>(destination)}}) {
        const bool src = suffix == u"Src";
        // A copy that the handlers below can capture by value; the list this loop walks is gone by
        // the time a button is clicked.
        const auto get = raster;
        // The raster and the world file flag are both read at the click, so a later change of
        // source or of options takes effect. Without a raster nothing happens.
        guarded(Component(src ? QStringLiteral("W1") : QStringLiteral("W2")), [this, get] {
            if (PRas ras = get())
                ShowAttachAnswer(AttachRasterAnswer(ras, {.writeWorldFile = flags_.AutoSaveGeoRef}), *ras);
        }, false);
        guarded(Component(src ? QStringLiteral("O1") : QStringLiteral("O2")), [get] { CadDetachRaster(get()); }, false);
        guarded(Component(QStringLiteral("ButtonPreview") + suffix), [this, get] { listCommands_->ShowRasterPreview(get()); }, false);
        guarded(Component(QStringLiteral("ButtonInfo") + suffix), [this, get] { listCommands_->ShowRasterInfo(get()); }, false);
        // Both pointers refer to string literals, which last as long as the program, so the
        // handler may keep them.
        const char* button = src ? "BitBtnSrc" : "BitBtnDest";
        const char* menu = src ? "PopupMenuSrc" : "PopupMenuDest";
        guarded(Component(QLatin1String(button)), [this, button, menu] { PopupBelow(menu, button); }, false);
    }
    on("ButtonFurtherCal", [this] { listCommands_->FurtherCalibration(); }, false);
    rasters_->WireLoadCommands();
    editor_->WireMergeAndScanCommands();
    rasters_->WireFindAndAttachCommand();

    // The current page is recorded before the signal is connected, so the first page change
    // already finds a value here.
    pageShown_ = PageControl1->currentWidget();
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });
}

// Ties a command to the signal that fits the target: triggered for an action, clicked for a
// button, OnClick for the colour button. A target of another type is put under the guard but gets
// no trigger. commandGuard_ must exist by then, so WireCommands creates it before anything else.
void TZevEdu::GuardCommand(QObject* target, std::function<void()> command)
{
    commandGuard_->Guard(target);
    // The command moves into the closure, which the connection then copies, so nothing refers to
    // the caller's variable afterwards.
    const auto run = [command = std::move(command)] { RunCommand(command); };
    if (auto* a = qobject_cast<QAction*>(target))
        connect(a, &QAction::triggered, this, run);
    else if (auto* b = qobject_cast<QAbstractButton*>(target))
        connect(b, &QAbstractButton::clicked, this, run);
    else if (auto* c = qobject_cast<TColorBtn*>(target))
        c->OnClick = run;
}

// Runs one command from start to end under a single CAD command scope. The scope is opened outside
// the try block, so it also covers the out-of-memory message. Exceptions other than std::bad_alloc
// pass through.
bool TZevEdu::RunCommand(const std::function<void()>& command)
{
    const CadCommandScope oneCommand;
    try {
        return ui::CommandGuard::Run(command);
    } catch (const std::bad_alloc&) {
        // A command that runs out of memory ends as its failure; the window goes on.
        const QString text = TranslateMsg(QStringLiteral("msgOutOfMemory"), QStringLiteral("Za mało pamięci do wykonania polecenia"));
        DebugLog(text);
        ui::MessageDlg(text, ui::MsgDlgType::Error, ui::mbOK);
        return true;
    }
}

// Names that match no component are skipped, so callers can pass a full list whatever the menus
// hold at the time.
void TZevEdu::SetCommandsEnabled(std::initializer_list<const char*> names, bool enable)
{
    if (!commandGuard_) // not wired yet
        return;
    // A command removed from its menu (batch mode) stays removed.
    for (const char* name : names)
        if (QObject* c = Component(QLatin1String(name)))
            commandGuard_->SetCommandEnabled(c, enable);
}

// Opens the menu with its top left corner at the bottom left corner of the control. popup returns
// at once, so the command that opened the menu has ended before an item of the menu is chosen.
void TZevEdu::PopupBelow(const char* menu, const char* control)
{
    auto* m = Find<QMenu>(QLatin1String(menu));
    auto* w = Find<QWidget>(QLatin1String(control));
    if (m && w)
        m->popup(w->mapToGlobal(QPoint(0, w->height())));
}

// Finds the raster behind the one selected row, relying on row i of the list showing rasLst_[i].
// No selection, several selected rows or a list out of step all give nullptr, which callers must
// expect.
PRas TZevEdu::SingleSelectedRaster()
{
    const QList<QTreeWidgetItem*> selected = ListViewRas->selectedItems();
    if (selected.size() != 1)
        return nullptr;
    // Different counts mean that rows and rasters no longer match by index. The list is rebuilt
    // and the user has to select again.
    if (ListViewRas->topLevelItemCount() != rasLst_.size()) {
        UpdateRasterList();
        return nullptr;
    }
    const int index = ListViewRas->indexOfTopLevelItem(selected.first());
    PRas ras = index >= 0 ? rasLst_[index] : nullptr;
    // Equal counts can still hide a changed order, so the path in column 1 must also agree with
    // the raster.
    return ras && ras->FilePath == selected.first()->text(1) ? ras : nullptr;
}

// --- options ---

void TZevEdu::ShowOptions()
{
    // isHidden reports the panel's own setting, whereas isVisible would also depend on the window
    // being shown.
    TOptionsFrm form(options, !PanelTop->isHidden());
    if (ui::ShowModal(form) == ui::mrOk)
        ApplyOptions();
}

// Copies the chosen options to the places where the commands read them. The interface is refreshed
// last, when the flags and the top panel already have their new state.
void TZevEdu::ApplyOptions()
{
    const TMainOptions& o = options;
    flags_.AutoSaveReport = o.AutoSaveReport;
    flags_.AutoReadCP = o.AutoReadCP;
    flags_.AutoSaveGeoRef = o.AutoSaveGeoRef;
    flags_.autoinvras = o.autoinvras;
    flags_.UseDefaultImageSetup = o.UseDefaultImageSetup;
    flags_.EnableFastC = o.EnableFastC;
    ImageConverterSettings.DefaultTIFFCompressionMono = o.DefaultTIFFCompressionMono;
    ImageConverterSettings.DefaultTIFFCompressionColor = o.DefaultTIFFCompressionColor;
    ImageConverterSettings.DefaultJPEGQuality = o.DefaultJPEGQuality;
    PanelTop->setVisible(o.ClassicSheetsmith);
    UpdateUsrIntf();
}

// --- the list ---

void TZevEdu::DetachSelectedRasters(bool DelFiles)
{
    const int selected = int(ListViewRas->selectedItems().size());
    if (selected == 0)
        return;
    // A result of 1 means that this call opened the connection, and just then done closes it. Each
    // way out after this point has to go through done.
    const bool opened = ConnectCad() == 1;
    const auto done = [opened] {
        if (opened)
            DisconnectCad();
    };
    if (rasLst_.isEmpty()) {
        ListViewRas->clear();
        return done();
    }
    if (ListViewRas->topLevelItemCount() != rasLst_.size()) {
        UpdateRasterList();
        return done();
    }
    if (DelFiles) {
        const QString text =
            FilledMessage(TranslateMsg(QStringLiteral("msg88"),
                         QStringLiteral("Czy chcesz odłączyć i usunąć z dysku %s rastrów wraz z georeferencjami?#13"
                                        "Skasowane pliki zostaną bezpowrotnie utracone!")), {QString::number(selected)});
        if (ui::MessageDlg(text, ui::MsgDlgType::Warning, ui::mbYes | ui::mbCancel) != ui::mrYes)
            return done();
    }
    SetDrawingMode(true);
    // Runs from the bottom up, because removing row i shifts the rows after it and leaves the
    // indexes still to come unchanged.
    for (int i = ListViewRas->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* item = ListViewRas->topLevelItem(i);
        PRas ras = rasLst_[i];
        // A row whose path differs from its raster is skipped, so a list out of step cannot lead
        // to the wrong file being deleted.
        if (!item->isSelected() || ras->FilePath != item->text(1))
            continue;
        // A raster that the drawing still holds stays listed, and its files stay on the disk.
        if (!DetachRasterFromDrawing(*ras))
            continue;
        // The row and the list entry go together, which keeps the index pairing valid for the next
        // pass.
        delete ListViewRas->takeTopLevelItem(i);
        rasLst_.removeAt(i);
        if (DelFiles) {
            // The name of the world file comes from the raster's path, so both files go while ras
            // is still held.
            QFile::remove(WorldFileName(ras->FilePath));
            QFile::remove(ras->FilePath);
        }
        // Clears the editor's pointer before the raster is released, or it would go on naming a
        // raster that has left the list.
        if (ras == editor_->LastEditedRas)
            editor_->LastEditedRas = nullptr;
        // A raster that is still the source or the destination keeps its undo copy.
        if (ras != source_ && ras != destination_)
            DeleteUndoCopy(*ras);
        // Comes last, since the steps above still read ras.
        ReleaseRas(ras);
    }
    SetDrawingMode(false);
    UpdateRasterEditButtons();
    done();
}

// --- information and preview ---

