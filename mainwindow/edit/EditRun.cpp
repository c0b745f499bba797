// The edit run of the raster list: the edit-area and conversion menus, the summary confirmation, the
// picking of areas in the drawing and one effect applied to the rasters under each area.
#include "mainwindow/edit/RasterEditor.h"

#include "cadexchange/CadRasters.h"
#include "cadexchange/CadReloadRaster.h"
#include "cadexchange/PickCadEntity.h"
#include "cadlink/CadLink.h"
#include "calibration/CalibrationState.h"
#include "core/MessageText.h"
#include "core/VTimgcvt.h"
#include "core/VtGeometry.h"
#include "core/VtWindowsTools.h"
#include "core/widgets/ColorPicker.h"
#include "core/widgets/VtDialogs.h"
#include "core/widgets/VtLang.h"
#include "mainwindow/edit/OutsideEditor.h"
#include "mainwindow/options/MainOptions.h"
#include "mainwindow/raster/RegionEffect.h"
#include "platform/ui/Component.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/WaitGuard.h"

#include <QAction>
#include <QDateTime>
#include <QFileInfo>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>

#include <array>
#include <cmath>

namespace {

// The key is plain ASCII, but the fallback text is UTF-8 because it holds Polish letters. Reading
// the text as Latin-1 would garble them.
QString Msg(const char* key, const char* text) { return TranslateMsg(QString::fromLatin1(key), QString::fromUtf8(text)); }

QString WithName(QString text, const QString& name) { return FilledMessage(text, {name}); }

// The CAD's prompt area says that the raster was left unedited.
void PromptNotEdited(const TRas& ras)
{
    ShowCadPrompt(WithName(Msg("msg90", "Nie dokonano edycji rastra %s"), QFileInfo(ras.FilePath).fileName()), QString());
}

// The pixel position of a map point, kept far inside the range of int (a polygon much larger than the
// raster keeps its shape over the raster): a corner of the pixel grid (rounded), or the pixel that holds
// the point, whose centre a polygon's vertex stands for.
QPoint PixelPoint(const TRas& ras, double X, double Y, bool holdingPixel = false)
{
    // X and Y are map coordinates; c and r come back as fractional column and row, and may lie
    // outside the raster.
    double c = 0, r = 0;
    WorldToPixel(ras, X, Y, c, r);
    constexpr double limit = 1 << 28;
    const auto whole = [&](double v) {
        // This test has to come before the clamp: a NaN passes through std::clamp unchanged, and
        // converting it to int is undefined behaviour.
        if (!std::isfinite(v))
            return 0;
        // With both ends held to 2^28 (268435456), the difference of two such positions still fits
        // in an int, so widths and heights computed from them cannot overflow.
        v = std::clamp(v, -limit, limit);
        // For v = 12.7 the corner mode gives 13, the nearest grid line, while the holding mode
        // gives 12, the pixel the point falls in. Floor is used instead of a cast because a cast
        // would turn -0.3 into pixel 0 rather than -1.
        return int(holdingPixel ? std::floor(v) : std::nearbyint(v));
    };
    return {whole(c), whole(r)};
}

// Upper bound on the vertices of one picked area. It sizes the buffers handed to GetCadShape and
// caps the vertices copied from a picked polyline.
constexpr int kMaxAreaPoints = 100;

} // namespace

TRasterEditor::TRasterEditor(TRasterEditorHost& host, QWidget& window, ui::ComponentOwner& components,
                             const TMainOptions& options, TScanPlacement& scanPlacement, TCalibrationInputs& calibration)
    : host_(host), window_(window), components_(components), options_(options), scanPlacement_(scanPlacement),
      calibration_(calibration)
{
}

// The view is looked up by component name at each call. Its top-level rows are used in step with
// host_.RasLst(): row i stands for raster i.
QTreeWidget* TRasterEditor::RasterListView() const
{
    return Find<QTreeWidget>("ListViewRas");
}

// --- the menus ---

void TRasterEditor::BuildEditComponents()
{
    // Registers the object under its component name, because the wiring and the state updates
    // later reach the menus and items through Find with the same string.
    const auto named = [this](auto* object, const char* name, const char* classTag) {
        return components_.Add(object, QString::fromLatin1(name), QString::fromLatin1(classTag));
    };
    auto* area = named(new QMenu(&window_), "PopupMenuEditRaster", "TPopupMenu");
    host_.MenuItem(area, "MenuItemEditRect", "Edytuj prostokątem");
    host_.MenuItem(area, "MenuItemEditShape", "Edytuj wielobokiem");
    host_.MenuItem(area, "MenuItemEditVector", "Edytuj wskazanym elementem");
    host_.MenuItem(area, "MenuItemEditRepeat", "Powtarzanie")->setCheckable(true);
    // EditParams.repeat follows this item only through the toggled connection made in
    // WireEditCommands, which looks the item up by name. A check set before that connection does
    // not reach the flag.
    Find<QAction>("MenuItemEditRepeat")->setChecked(true);
    host_.MenuItem(area, "MenuItemEditAll", "Zastosuj do całego pliku");
    host_.MenuItem(area, "N10", nullptr);
    host_.MenuItem(area, "MenuItemEditSetup", "Ustawienia...");
    QObject::connect(area, &QMenu::aboutToShow, &window_, [this] { PopupMenuEditRasterPopup(); });

    auto* convert = named(new QMenu(&window_), "PopupMenuConvert", "TPopupMenu");
    const auto sub = [&](QMenu* parent, const char* name, const char* caption) {
        auto* m = new QMenu(QString::fromUtf8(caption), parent);
        // What gets registered under the name is the submenu's action, not the QMenu, so a lookup
        // of a submenu name yields an action like that of any other menu item.
        named(m->menuAction(), name, "TMenuItem");
        parent->addMenu(m);
        return m;
    };
    QMenu* depth = sub(convert, "MenuItemColorDepth", "Głębia kolorów");
    QMenu* mono = sub(depth, "MenuItemColorDepthMonochrome", "Monochromatyczny");
    host_.MenuItem(mono, "MenuItemColorDepthMonochromeThreshold", "Próg");
    host_.MenuItem(mono, "MenuItemColorDepthMonochromeDiffusion", "Rozpraszanie");
    host_.MenuItem(depth, "MenuItemColorDepthGray", "Odcienie szarości");
    host_.MenuItem(depth, "MenuItemColorDepth4bit", "16 kolorów (4 bity)");
    host_.MenuItem(depth, "MenuItemColorDepth8bit", "256 kolorów (8 bitów)");
    host_.MenuItem(depth, "MenuItemColorDepthTrueColor", "True Color");
    QMenu* format = sub(convert, "MenuItemFileFormat", "Format pliku");
    // Only the first entry spells out std::pair. It fixes the element type for the whole braced
    // list, so the entries after it can stay bare braces.
    for (const auto& [name, caption] : {std::pair{"MenuItemFileFormatBMP", "BMP"}, {"MenuItemFileFormatTIF", "TIF"},
                                        {"MenuItemFileFormatPNG", "PNG"}, {"MenuItemFileFormatJPG", "JPG"}})
        host_.MenuItem(format, name, caption);
    QMenu* compression = sub(convert, "MenuItemCompression", "Kompresja");
    for (const auto& [name, caption] :
         {std::pair{"MenuItemCompressionNone", "Brak"}, {"MenuItemCompressionLZW", "LZW"}, {"MenuItemCompressionJPEG", "JPEG"},
          {"MenuItemCompressionPackBits", "PackBits"}, {"MenuItemCompressionG3", "CITT FAX 3"},
          {"MenuItemCompressionG4", "CITT FAX 4"}})
        host_.MenuItem(compression, name, caption);
}

void TRasterEditor::WireEditCommands()
{
    // Commands wired through this helper start disabled. UpdateEditCommands and the host's button
    // refresh enable them once there is a raster they apply to.
    const auto on = [this](const char* name, std::function<void()> command) {
        host_.GuardCommand(host_.Component(QLatin1String(name)), std::move(command));
        host_.SetCommandsEnabled({name}, false);
    };
    const auto button = [this](const char* name) { return Find<QWidget>(name); };
    on("ToolButtonInversion", [=, this] { StartEditEffect(effect::Inversion, button("ToolButtonInversion")); });
    // The colour is read at the moment of the click and kept in EditParams, so the area item
    // chosen afterwards in the popup menu fills with that colour.
    on("ToolButtonFlood", [=, this] {
        if (auto* flood = Find<TColorBtn>("ToolButtonFlood"))
            EditParams.fillColor = ToQColor(flood->ActiveColor()).rgb();
        StartEditEffect(effect::Fill, button("ToolButtonFlood"));
    });
    on("ToolButtonExternalEdit", [=, this] { StartEditEffect(effect::OutsideEditor, button("ToolButtonExternalEdit")); });
    // EditParams.speck takes its copy of despeckleSize here. A size changed through the settings
    // item therefore counts from the next click on this button.
    on("ToolButtonDespeckle", [=, this] {
        EditParams.speck = despeckleSize;
        StartEditEffect(effect::Despeckle, button("ToolButtonDespeckle"));
    });
    // Border removal has no area menu: it confirms, sets the whole-raster mode and runs at once.
    // The parameters are written only after the confirmation, so a refusal leaves the previous
    // effect in place.
    on("ToolButtonRemoveBorder", [this] {
        if (!imgefConfirm(1, effect::FrameTrace))
            return;
        EditParams.effect = effect::FrameTrace;
        EditParams.speck = 6;
        imgefMode = 1;
        RunEffectEdit();
    });
    on("ToolButtonConvert", [this] { host_.PopupBelow("PopupMenuConvert", "ToolButtonConvert"); });
    on("ToolButtonUndo", [this] { ToolButtonUndoClick(); });
    on("MenuItemUndoLastEdited", [this] { UndoSelectedRasters(true); });
    on("MenuItemUndoAll", [this] { UndoSelectedRasters(false); });

    // Mode 2 is a rectangle, 3 a drawn polygon and 4 a picked polyline; mode 1, set elsewhere, is
    // the whole raster. The effect itself was already stored by StartEditEffect when the menu was
    // opened.
    const auto areaMode = [this](int mode) {
        return [this, mode] {
            imgefMode = mode;
            RunEffectEdit();
        };
    };
    // The area items and the conversions run through the command guard, as the buttons do: never
    // while a wait runs.
    host_.GuardCommand(Find<QAction>("MenuItemEditRect"), areaMode(2));
    host_.GuardCommand(Find<QAction>("MenuItemEditShape"), areaMode(3));
    host_.GuardCommand(Find<QAction>("MenuItemEditVector"), areaMode(4));
    QObject::connect(Find<QAction>("MenuItemEditRepeat"), &QAction::toggled, &window_,
            [this](bool on) { EditParams.repeat = on; });
    // Uses the effect left in EditParams by the button that opened the menu, so a fill gets its
    // stronger warning here.
    host_.GuardCommand(Find<QAction>("MenuItemEditAll"), [this] {
        if (imgefConfirm(1, EditParams.effect)) {
            imgefMode = 1;
            RunEffectEdit();
        }
    });
    host_.GuardCommand(Find<QAction>("MenuItemEditSetup"), [this] { DespeckleSettings(); });
    WireCropCommands();
    // findChildren searches recursively, so the items inside the conversion submenus are enabled
    // too, not just the top level.
    for (QMenu* m : {Find<QMenu>("PopupMenuEditRaster"), Find<QMenu>("PopupMenuConvert")})
        for (QAction* a : m->findChildren<QAction*>())
            a->setEnabled(true);

    // Confirmation comes before any further question or change of parameters. One effect number
    // serves for all the conversions because imgefConfirm only tells a fill from everything else.
    const auto conversion = [this](const char* item, std::function<void()> start) {
        host_.GuardCommand(Find<QAction>(item), [this, start] {
            if (imgefConfirm(1, effect::OutsideConversion))
                start();
        });
    };
    // Cancelling the threshold prompt ends the command before StartConversion, so neither
    // EditParams nor a raster is touched.
    conversion("MenuItemColorDepthMonochromeThreshold", [this] {
        if (ThresholdQuery())
            StartConversion(effect::Threshold);
    });
    conversion("MenuItemColorDepthMonochromeDiffusion", [this] { StartConversion(effect::Diffusion); });
    conversion("MenuItemColorDepthGray", [this] { StartConversion(effect::Greyscale); });
    conversion("MenuItemColorDepth4bit", [this] {
        StartConversion(effect::OutsideConversion, QStringLiteral("-type Palette -dither FloydSteinberg -colors 16"));
    });
    conversion("MenuItemColorDepth8bit", [this] { StartConversion(effect::Colors256); });
    conversion("MenuItemColorDepthTrueColor", [this] { StartConversion(effect::TrueColor); });
    conversion("MenuItemFileFormatBMP", [this] { ConvertRastersFileFormat(QStringLiteral("bmp")); });
    conversion("MenuItemFileFormatTIF", [this] { ConvertRastersFileFormat(QStringLiteral("tif")); });
    conversion("MenuItemFileFormatJPG", [this] { ConvertRastersFileFormat(QStringLiteral("jpg")); });
    // PNG goes through the effect run with an extension that includes the dot, whereas
    // ConvertRastersFileFormat takes its format names without one.
    conversion("MenuItemFileFormatPNG", [this] { StartConversion(effect::OutsideConversion, QString(), QStringLiteral(".png")); });
    for (const auto& [item, options] :
         {std::pair{"MenuItemCompressionNone", "-compress None"}, {"MenuItemCompressionLZW", "-compress LZW"},
          {"MenuItemCompressionJPEG", "-compress JPEG"}, {"MenuItemCompressionPackBits", "-compress RLE"},
          {"MenuItemCompressionG3", "-compress Fax"}, {"MenuItemCompressionG4", "-compress Group4"}}) {
        // The option text is copied into a QString that the command captures by value, so each
        // menu item carries its own options after the loop has moved on.
        const QString o = QString::fromLatin1(options);
        conversion(item, [this, o] { StartConversion(effect::OutsideConversion, o); });
    }

    // The source and destination menus.
    for (const QString& s : {QStringLiteral("Src"), QStringLiteral("Dest")}) {
        const bool src = s == u"Src";
        // The raster is looked up when the command runs, not when it is wired. The commands
        // therefore act on whatever source or destination is set at that time, and get a reference
        // to that slot.
        const auto ras = [this, src]() -> PRas& { return src ? CalState().SourceRaster : CalState().DestinationRaster; };
        on(("MenuItemInversion" + s).toLatin1().constData(), [=, this] { Inversion(ras()); });
        on(("MenuItemDespeckle" + s).toLatin1().constData(), [=, this] { Despeckle(ras(), false, 3); });
        on(("MenuItemDrawRect" + s).toLatin1().constData(), [=, this] { DrawRect(ras(), qRgb(0, 0, 0)); });
        // Cutting is drawing in white: the cut items call the same methods as the draw items and
        // differ only in the colour.
        on(("MenuItemCutRect" + s).toLatin1().constData(), [=, this] { DrawRect(ras(), qRgb(255, 255, 255)); });
        on(("MenuItemDrawPolygon" + s).toLatin1().constData(), [=, this] { DrawShape(ras(), qRgb(0, 0, 0)); });
        on(("MenuItemCutPolygon" + s).toLatin1().constData(), [=, this] { DrawShape(ras(), qRgb(255, 255, 255)); });
        on(("MenuItemUndo" + s).toLatin1().constData(), [=, this] { EditUndo(ras()); });
        // The enabled states are worked out again just before the menu opens, since the source and
        // destination can change without this class being told.
        QObject::connect(Find<QMenu>(src ? "PopupMenuSrc" : "PopupMenuDest"), &QMenu::aboutToShow, &window_,
                         [this] { UpdateEditCommands(); });
    }
}

// Counts the selected rasters that have an undo file and finds the one whose image file was
// written last. With three selected, two of them having undo files and written at 10:05 and 10:20,
// the count is 2 and LastEditedRas is the 10:20 one.
void TRasterEditor::UpdateUndoState()
{
    LastEditedRas = nullptr;
    RasUndoCount = 0;
    QDateTime latest;
    for (PRas r : host_.SelectedRasters()) {
        if (r->uFile.isEmpty())
            continue;
        ++RasUndoCount;
        QDateTime creation, access, write;
        // A raster whose file times cannot be read still counts for undoing all, but cannot become
        // the last edited one. On equal times the raster met first is kept.
        if (GetFileTimes(r->FilePath, creation, access, write) && (!latest.isValid() || write > latest)) {
            latest = write;
            LastEditedRas = r;
        }
    }
    host_.SetCommandsEnabled({"ToolButtonUndo"}, RasUndoCount > 0);
    // Has to come last, because it reads RasUndoCount and LastEditedRas.
    UpdateEditCommands();
}

void TRasterEditor::UpdateEditCommands()
{
    // The toolbar's edit buttons follow UpdateRasterEditButtons; here the undo menu and the source and
    // destination menus.
    host_.SetCommandsEnabled({"MenuItemUndoAll"}, RasUndoCount > 0);
    host_.SetCommandsEnabled({"MenuItemUndoLastEdited"}, LastEditedRas != nullptr);
    for (const QByteArray& s : {QByteArray("Src"), QByteArray("Dest")}) {
        const PRas ras = s == "Src" ? CalState().SourceRaster : CalState().DestinationRaster;
        for (const char* base : {"MenuItemInversion", "MenuItemDrawRect", "MenuItemCutRect", "MenuItemDrawPolygon",
                                 "MenuItemCutPolygon", "MenuItemCrop"})
            host_.SetCommandsEnabled({(base + s).constData()}, ras != nullptr);
        // Despeckling from these menus needs a loaded one-bit image. A raster that is not loaded
        // has no Image0 to ask, so its item stays disabled.
        const bool oneBit = ras && ras->Image0 && ras->Image0->Bits() == 1;
        host_.SetCommandsEnabled({("MenuItemDespeckle" + s).constData()}, oneBit);
        host_.SetCommandsEnabled({("MenuItemUndo" + s).constData()}, ras && !ras->uFile.isEmpty());
    }
}

// Only stores the effect and shapes the area menu; the edit starts when an item of that menu is
// chosen. With a null Sender the menu is prepared but not shown.
void TRasterEditor::StartEditEffect(int effectNumber, QWidget* Sender)
{
    StartDefaultCommand(false);
    EditParams.effect = effectNumber;
    const bool crop = effectNumber == effect::Crop;
    Find<QAction>("MenuItemEditRepeat")->setVisible(!crop);
    Find<QAction>("MenuItemEditAll")->setVisible(!crop);
    // Only these effects offer polygon and picked-element areas. The others are left with the
    // rectangle and the whole-raster item.
    const bool shapes = effectNumber == effect::Crop || effectNumber == effect::Inversion || effectNumber == effect::Fill;
    Find<QAction>("MenuItemEditShape")->setVisible(shapes);
    Find<QAction>("MenuItemEditVector")->setVisible(shapes);
    Find<QAction>("MenuItemEditSetup")->setVisible(effectNumber == effect::Despeckle);
    if (Sender)
        Find<QMenu>("PopupMenuEditRaster")->popup(Sender->mapToGlobal(QPoint(0, Sender->height())));
}

void TRasterEditor::PopupMenuEditRasterPopup()
{
    // The separator follows the settings item, which would otherwise leave a loose line at the end
    // of the menu. StartEditEffect sets that item's visibility before the popup, so the value read
    // here is current.
    Find<QAction>("N10")->setVisible(Find<QAction>("MenuItemEditSetup")->isVisible());
    Find<QAction>("MenuItemEditAll")
        ->setText(host_.CompactLayout() ? TranslateMsg(QStringLiteral("msg99"), QStringLiteral("Zastosuj do wszystkich rastrów"))
                              : TranslateMsg(QStringLiteral("msg100"), QStringLiteral("Zastosuj do całego rastra")));
}

// Runs a conversion over whole rasters. RunEffectEdit returns only when the run is over, so the
// extension can be cleared right after it and does not carry over into a later run.
void TRasterEditor::StartConversion(int effectNumber, const QString& options, const QString& extension)
{
    EditParams.effect = effectNumber;
    EditParams.convertOptions = options;
    EditParams.convertExtension = extension;
    imgefMode = 1;
    RunEffectEdit();
    EditParams.convertExtension.clear();
}

// True means the caller has to give up; the user has already been told why.
bool TRasterEditor::RefusedAsReadOnly(const TRas& ras)
{
    if (!IsReadOnlyFile(ras.FilePath))
        return false;
    ui::MessageDlg(Msg("msg38", "Plik ma atrybut \"tylko do odczytu\". Usuń atrybut \"tylko do odczytu\" i spróbuj ponownie."),
                   ui::MsgDlgType::Warning, ui::mbOK);
    return true;
}

bool TRasterEditor::imgefConfirm(int mode, int effectNumber)
{
    // Modes that pick an area need no question here, since nothing is edited until the user has
    // pointed at something.
    if (mode != 1)
        return true;
    const int listed = RasterListView()->topLevelItemCount();
    const int selected = int(RasterListView()->selectedItems().size());
    const QString hint = QStringLiteral("\r\r") + Msg("msg82", "Aby edytować tylko wybrane rastry, kliknij przycisk \"Pokaż szczegóły\".");
    const QString more = Msg("continueconfirm", "Czy chcesz kontynuować?");
    QString text;
    // A fill wipes the content, so it asks from one raster on and regardless of the options. Other
    // effects ask only from two rasters on, and only while ShowRasterEditingWarnings is off; when
    // it is on, EditOneRaster does the asking file by file. In the detailed layout with warnings
    // off, inverting one selected raster runs at once, while three bring up the question.
    if (effectNumber == effect::Fill && host_.CompactLayout() && listed > 0)
        text = Msg("msg83", "Spowoduje to ZAMALOWANIE wszystkich rastrów, co zupełnie pozbawi je treści!") + u'\r' + more + hint;
    else if (effectNumber == effect::Fill && !host_.CompactLayout() && selected > 0)
        text = Msg("msg84", "Spowoduje to ZAMALOWANIE zaznaczonych rastrów, co zupełnie pozbawi je treści!") + u'\r' + more;
    else if (effectNumber != effect::Fill && !options_.ShowRasterEditingWarnings && !host_.CompactLayout() && selected >= 2)
        text = Msg("msg86", "Spowoduje to wykonanie edycji zaznaczonych rastrów.") + u'\r' + more;
    else if (effectNumber != effect::Fill && !options_.ShowRasterEditingWarnings && host_.CompactLayout() && listed >= 2)
        text = Msg("msg85", "Spowoduje to wykonanie edycji wszystkich rastrów.") + u'\r' + more + hint;
    else
        return true;
    // Anything but an explicit Yes counts as a refusal, including closing the box.
    return ui::MessageDlg(text, ui::MsgDlgType::Warning, ui::mbYes | ui::mbCancel) == ui::mrYes;
}

void TRasterEditor::DespeckleSettings()
{
    QString value = QString::number(despeckleSize);
    // Asks again until the entry is valid or the dialog is cancelled. " 3 " is accepted after
    // trimming, while "7" or "abc" brings the dialog back. despeckleSize changes only on a valid
    // entry.
    for (;;) {
        if (!InputQueryDialog(Msg("msg95", "Ustawienia odszumiania"), Msg("msg96", "Wielkość plamki (1-5):"), value))
            return;
        bool ok = false;
        const int size = value.trimmed().toInt(&ok);
        if (ok && size >= 1 && size <= 5) {
            despeckleSize = size;
            return;
        }
    }
}

// Returns false only on cancel, with thresholdValue untouched. An accepted value from 0 to 100 is
// kept and offered as the default next time.
bool TRasterEditor::ThresholdQuery()
{
    QString value = QString::number(thresholdValue);
    for (;;) {
        if (!InputQueryDialog(Msg("Threshold", "Próg"), Msg("Value", "Wartość") + QStringLiteral(" (0-100):"), value))
            return false;
        bool ok = false;
        const int v = value.trimmed().toInt(&ok);
        if (ok && v >= 0 && v <= 100) {
            thresholdValue = v;
            return true;
        }
    }
}

// --- the run ---

void TRasterEditor::SetLVItem(const TRas& ras)
{
    // A raster that is not in the list gives -1, and a view not yet rebuilt may have fewer rows
    // than the list; both cases leave the view alone.
    const int index = int(host_.RasLst().indexOf(const_cast<PRas>(&ras)));
    if (index < 0 || index >= RasterListView()->topLevelItemCount())
        return;
    QTreeWidgetItem* item = RasterListView()->topLevelItem(index);
    const QString name = QFileInfo(ras.FilePath).fileName();
    item->setText(0, &ras == CalState().SourceRaster ? u'*' + name : name);
    // This column has to hold the exact current path: RunEffectEdit compares it with FilePath and
    // skips the raster when they differ.
    item->setText(1, ras.FilePath);
}

// Throws away pixels that were changed in memory but not stored. A raster that was loaded before
// the edit is read again from its file; if that read fails, it simply stays unloaded.
void TRasterEditor::ForgetEdit(TRas& ras, bool wasLoaded)
{
    host_.UnloadRasterResources(&ras);
    if (wasLoaded) {
        auto bitmap = std::make_unique<Bitmap>();
        if (LoadBitmapFile(*bitmap, ras.FilePath) == 0)
            ras.Image0 = std::move(bitmap);
    }
}

// Carries one raster through the whole edit: checks and question, undo copy, effect, writing, then
// settling the undo copy and the loaded state. The result is one of the edit codes; stop is set
// when the caller should not go on to further rasters.
int TRasterEditor::EditOneRaster(TRas& ras, int regionKind, const QRect& region, const std::vector<QPoint>& polygon, bool& stop)
{
    const int eff = EditParams.effect;
    // Conversions are recognised by number, so a new conversion effect has to be numbered from
    // OutsideConversion upwards and run in mode 1. Otherwise it would be treated as a region
    // effect.
    const bool conversion = imgefMode == 1 && eff >= effect::OutsideConversion;
    if (!CanSaveImageFile(ras.Image0.get(), ras.FilePath)) {
        host_.BringMainWindowFront();
        ui::MessageDlg(Msg("msg39a", "Nieobsługiwany format zapisu. Nie mogę edytować rastra."), ui::MsgDlgType::Warning, ui::mbOK);
        return edit::NoArea;
    }
    // Asked only when the original file is to be overwritten. This and the other early returns
    // come before the undo copy is made, so they have nothing to clean up.
    if (options_.ShowRasterEditingWarnings && options_.EditReplaceOriginalFile && eff != effect::OutsideEditor) {
        host_.BringMainWindowFront();
        // Abort is offered only when several rasters are selected. It ends the pass over the
        // rasters, while Cancel skips just this one.
        const bool several = RasterListView()->selectedItems().size() > 1;
        const int answer = ui::MessageDlg(WithName(Msg("msg40", "Spowoduje to zastąpienie pliku %s. Czy chcesz kontynuować?"),
                                                   QFileInfo(ras.FilePath).fileName()),
                                          ui::MsgDlgType::Information,
                                          ui::mbOK | ui::mbCancel | (several ? ui::mbAbort : 0u));
        if (answer == ui::mrAbort) {
            stop = true;
            return edit::Stop;
        }
        if (answer != ui::mrOk) {
            PromptNotEdited(ras);
            return edit::NotDone;
        }
    }
    // Has to be read before the load or unload below, because it decides which state the raster is
    // returned to at the end.
    const bool wasLoaded = ras.Image0 && !ras.Image0->IsNull();
    if (conversion)
        host_.UnloadRasterResources(&ras);
    else if (!host_.LoadRasterForEditing(&ras))
        return edit::NoArea; // LoadRasterForEditing has said why

    // Taken before anything changes. From here on there is no early return: the copy has to reach
    // either TakeUndoCopy or DropUndoCopy.
    TUndoCopy copy = EditUndoSave(ras);
    int result = edit::NotDone;
    if (conversion) {
        result = ConvertWholeRaster(ras);
    } else if (eff == effect::Crop) {
        PRas cropped = &ras;
        const TCropArea& a = cropArea_;
        // Points 0 and 2 are opposite corners when the area is a rectangle, and at least three
        // points are needed to index them. A picked polyline with two vertices ends as NoArea,
        // without a message.
        result = a.x.size() < 3 ? edit::NoArea
                                : Crop2(cropped, a.rect, a.x[0], a.y[0], a.x[2], a.y[2], a.x, a.y);
    } else {
        TRegionEffect e;
        e.effect = eff;
        e.fillColor = EditParams.fillColor;
        e.speck = EditParams.speck;
        e.kind = RegionKind(regionKind);
        e.rect = region;
        e.polygon = polygon;
        const int kind = options_.ExternalEditType;
        const QString path = options_.ExternalEditPath;
        // The effect changes only the bitmap in memory; the callback lets it hand the fragment to
        // the outside editor. Nothing is stored until CadReloadRaster below.
        result = ApplyRegionEffect(*ras.Image0, e, [&](Bitmap& fragment) { return EditFragmentOutside(fragment, kind, path); });
        if (result == edit::Done) {
            const int written = CadReloadRaster(&ras, QString(), !options_.EditReplaceOriginalFile, true);
            if (written == reload::Aborted)
                stop = true;
            // Only a failed write is reported as an error. Other outcomes, such as an abort,
            // become NoArea and stay silent. Unless the file was written, the changed pixels are
            // dropped so that memory and file agree again.
            result = written == reload::Written ? edit::Done : written == reload::WriteFailed ? edit::Error : edit::NoArea;
            if (result != edit::Done)
                ForgetEdit(ras, wasLoaded);
        }
    }
    if (result == edit::Done)
        TakeUndoCopy(ras, copy);
    else
        DropUndoCopy(copy);
    // Covers a failed crop or region effect, whose bitmap can no longer be relied on to match the
    // file.
    if (result == edit::Error && !conversion)
        ForgetEdit(ras, wasLoaded);
    // Restores the state found at the start: a conversion unloaded the raster, so it is loaded
    // again, and a raster loaded only for this edit is released.
    if (conversion && wasLoaded)
        host_.LoadRasterForEditing(&ras);
    else if (!wasLoaded)
        host_.UnloadRasterResources(&ras);
    SetLVItem(ras);

    switch (result) {
    case edit::Done: break;
    case edit::NotDone: PromptNotEdited(ras); break;
    case edit::Stop: stop = true; break;
    case edit::NoArea: break;
    case edit::Error:
        ui::MessageDlg(WithName(Msg("msg89", "Nie udało się zastosować edycji dla %s z powodu nieznanego błędu."), ras.FilePath),
                       ui::MsgDlgType::Information, ui::mbOK);
        break;
    // Any code not named above means that the effect does not suit this raster's format.
    default:
        ui::MessageDlg(WithName(Msg("msg91", "Wybrany efekt nie jest odpowiedni dla formatu rastra %s"), ras.FilePath),
                       ui::MsgDlgType::Information, ui::mbOK);
        break;
    }
    return result;
}

void TRasterEditor::RunEffectEdit()
{
    // Message boxes and picking can let further commands in while a run is under way; a second run
    // would share EditParams and cropArea_ with the first.
    if (editBusy_)
        return;
    // The flag is cleared by the destructor, so every way out of the method releases it, an
    // exception included.
    struct Busy {
        bool& flag;
        explicit Busy(bool& f) : flag(f) { flag = true; }
        ~Busy() { flag = false; }
    } busy(editBusy_);
    // Mode and effect are fixed for the loop's own decisions, while EditParams.repeat is read
    // afresh each time, so a change to it takes effect at the next check.
    const int mode = imgefMode;
    const int eff = EditParams.effect;
    const bool picking = mode != 1;
    if (picking)
        host_.SendMainWindowBack();
    std::vector<double> ax, ay;
    for (;;) {
        ax.clear();
        ay.clear();
        if (picking) {
            bool picked = false;
            if (mode == 2) {
                double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
                const QString prompt = eff == effect::Crop
                                           ? Msg("msg45", "Wskaż na rysunku dwa punkty tworzące prostokąt do którego zostanie "
                                                          "przycięty raster") + u':'
                                           : Msg("msg44", "Wskaż dwa punkty prostokąta:");
                picked = GetCadRect(prompt, X1, Y1, X2, Y2) > 0;
                // Walks round the rectangle: picks at (10, 20) and (50, 80) give (10, 20), (10,
                // 80), (50, 80), (50, 20). The code below relies on this order when it takes x
                // from points 0 and 2 and y from points 0 and 1.
                ax = {X1, X1, X2, X2};
                ay = {Y1, Y2, Y2, Y1};
            } else if (mode == 3) {
                std::array<double, kMaxAreaPoints> xs{}, ys{};
                int count = 0;
                // Fewer than three points enclose no area and are treated like a cancelled pick.
                picked = GetCadShape(Msg("msg44a", "Wskaż obszar:"), xs, ys, count) > 0 && count >= 3;
                ax.assign(xs.begin(), xs.begin() + count);
                ay.assign(ys.begin(), ys.begin() + count);
            } else {
                // Picks again until a polyline is hit; a null entity ends the attempt. The kind is
                // checked before the cast, which is unchecked itself.
                for (;;) {
                    double X = 0, Y = 0, Z = 0;
                    elements::CmEntityPtr entity = PickCadEntity(Msg("msg44a", "Wskaż obszar:"), X, Y, Z);
                    if (!entity)
                        break;
                    if (entity->Kind() != elements::CmKind::Polyline)
                        continue;
                    // The element's vertices are in the CAD's axes: its y is the northing.
                    const TPointList& v = static_cast<const elements::CmPolylineEntity&>(*entity).Vertices;
                    // Vertices beyond the limit are left out: a polyline of 130 gives an area of
                    // its first 100.
                    for (int i = 0; i < v.Count() && i < kMaxAreaPoints; ++i) {
                        ax.push_back(v.GetY(i));
                        ay.push_back(v.GetX(i));
                    }
                    picked = !ax.empty();
                    break;
                }
            }
            // A cancelled pick is also how the user leaves a repeated edit.
            if (!picked) {
                host_.BringMainWindowFront();
                break;
            }
            // With repeat on, the window stays behind the drawing for the next pick and comes
            // forward when the run ends.
            if (!EditParams.repeat)
                host_.BringMainWindowFront();
        }

        // Starts as false for each picked area, so consent to include unselected rasters does not
        // carry over to the next area.
        bool includeUnselected = false;
        // Makes at most two passes over the rasters; the second happens only if the user agrees to
        // include the unselected ones.
        for (;;) {
            bool unselectedInArea = false, editedInArea = false, stop = false;
            // Rows and rasters are paired by index below, so differing counts would pair the wrong
            // ones. The view is rebuilt and this area is given up.
            if (RasterListView()->topLevelItemCount() != host_.RasLst().size()) {
                host_.UpdateRasterList();
                break;
            }
            // Runs backwards so that a raster removed during its own edit does not shift those
            // still to be visited. The size test inside covers a list that has shrunk further.
            for (int i = int(host_.RasLst().size()) - 1; i >= 0 && !stop; --i) {
                if (i >= host_.RasLst().size())
                    continue;
                TRas& ras = *host_.RasLst()[i];
                QTreeWidgetItem* item = RasterListView()->topLevelItem(i);
                // The path comparison guards the pairing by index: a row that shows another file
                // is skipped rather than used for its selection state.
                if (!ras.PresentInDrawing || item->text(1) != ras.FilePath)
                    continue;
                int kind = int(RegionKind::Whole);
                QRect region;
                std::vector<QPoint> polygon;
                if (mode == 1) {
                    if (!item->isSelected())
                        continue;
                } else {
                    // An unrotated raster allows a plain intersection in map units. With x = 100
                    // and dimx = 50, a rectangle from 120 to 180 is cut to 120 to 150. Areas that
                    // only touch at an edge leave nothing and are skipped.
                    if (mode == 2 && ras.Rotation == 0) {
                        const double x0 = std::max(std::min(ax[0], ax[2]), ras.x), x1 = std::min(std::max(ax[0], ax[2]), ras.x + ras.dimx);
                        const double y0 = std::max(std::min(ay[0], ay[1]), ras.y), y1 = std::min(std::max(ay[0], ay[1]), ras.y + ras.dimy);
                        if (x0 >= x1 || y0 >= y1)
                            continue;
                        // Map y grows upwards and rows usually downwards, so opposite corners are
                        // taken and sorted by min and max. QRect includes its bottom-right point:
                        // corners (10, 5) and (20, 15) give pixels 10 to 19 by 5 to 14, which is
                        // 10 by 10.
                        const QPoint a = PixelPoint(ras, x0, y1), b = PixelPoint(ras, x1, y0);
                        // Pixel corners: the rectangle ends before the far corner.
                        region = QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                                       QPoint(std::max(a.x(), b.x()) - 1, std::max(a.y(), b.y()) - 1));
                        kind = int(RegionKind::Rect);
                    } else {
                        std::array<double, 4> cx{}, cy{};
                        RasterCorners(ras, cx, cy);
                        // The sizes passed are last indices, not counts: the raster's four corners
                        // go in as 3, and the area as its size less one.
                        if (!PolygonsOverlap(ax, ay, int(ax.size()) - 1, cx, cy, 3))
                            continue;
                        for (size_t k = 0; k < ax.size(); ++k)
                            polygon.push_back(PixelPoint(ras, ax[k], ay[k], true));
                        // The bounds come from the converted vertices and are not cut to the
                        // raster here, so they may reach beyond it.
                        region = PolygonPixelBounds(polygon);
                        kind = int(RegionKind::Polygon);
                    }
                    if (!item->isSelected()) {
                        unselectedInArea = true;
                        if (!includeUnselected)
                            continue;
                        // The row stays selected afterwards, so with repeat on this raster counts
                        // as selected for the following areas.
                        item->setSelected(true);
                    }
                }
                // Set before the edit and whatever its result, so a refused or failed edit does
                // not lead to the question about unselected rasters.
                editedInArea = true;
                // Keeps the area in map units for a crop, which works from these points rather
                // than from the pixel region. In whole-raster mode the lists are empty.
                cropArea_ = {ax, ay, mode == 2};
                EditOneRaster(ras, kind, region, polygon, stop);
                host_.UpdateRasterEditButtons();
                if (eff == effect::Crop) { // a crop edits one raster
                    host_.BringMainWindowFront();
                    stop = true;
                }
            }
            // Asked only when the area hit nothing selected but did hit something unselected. If
            // one selected raster was in the area, the unselected ones are passed over silently.
            // Once includeUnselected is set the question cannot come up again for this area.
            if (mode != 1 && !editedInArea && !includeUnselected && unselectedInArea && eff != effect::Crop &&
                ui::MessageDlg(Msg("msg92", "We wskazanym obszarze brak jest zaznaczonych rastrów, ale są inne rastry, które nie "
                                            "zostały zaznaczone.#13Czy mam zaznaczyć te rastry i dokonać edycji?"),
                               ui::MsgDlgType::Information, ui::mbYes | ui::mbNo) == ui::mrYes) {
                includeUnselected = true;
                continue;
            }
            break;
        }
        // A stop set during the pass ends only the work on this area; with repeat on, the next
        // area is still asked for.
        if (!picking || !EditParams.repeat || eff == effect::Crop)
            break;
    }
    if (picking && EditParams.repeat)
        host_.BringMainWindowFront();
    host_.UpdateRasterEditButtons();
}
