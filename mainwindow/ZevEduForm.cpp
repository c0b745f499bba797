// Members of TZevEdu: creation of the form.
// The components of the main window, by their given names and class tags.
#include "mainwindow/ZevEdu.h"

#include "core/widgets/ColorPicker.h"
#include "core/widgets/vtgrid.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace {

// A label of a file path: a path longer than the label shows its start and its end around an ellipsis;
// the text itself stays whole (the hint shows it too).
class TPathLabel final : public QLabel {
public:
    TPathLabel(const QString& text, QWidget* parent) : QLabel(text, parent) { setProperty("elidesText", true); }
    // A width of 1 keeps a long path from widening the window; the layout gives the label whatever
    // width is left. The height still comes from QLabel.
    QSize minimumSizeHint() const override { return {1, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {1, QLabel::sizeHint().height()}; }

protected:
    // Replaces QLabel's own painting and shortens the text to the present width at each paint, so
    // a resize needs no extra handling. A path that does not fit loses its middle and keeps the
    // drive and the file name as far as there is room.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect area = contentsRect();
        // The colour is chosen by hand because the text is drawn directly, and a disabled label
        // would otherwise look like an enabled one.
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        p.drawText(area, int(Qt::AlignLeft | Qt::AlignVCenter), fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width()));
    }
};

struct ItemSpec {
    const char* name; // nullptr: separator
    // MenuItem decides by this field: nullptr makes a separator, which still gets its name, such
    // as "N1".
    const char* caption;
};

} // namespace

// Adds an item, or a separator when the caption is nullptr, and registers it by name so that Find
// and Component can look it up. Captions are UTF-8 because they hold Polish letters.
QAction* TZevEdu::MenuItem(QMenu* menu, const char* name, const char* caption)
{
    QAction* a = caption ? menu->addAction(QString::fromUtf8(caption)) : menu->addSeparator();
    return Named(*this, a, name, "TMenuItem");
}

// Builds the window in a fixed order: panels and pages, then menus, then the components that
// extend them, then glyphs. After that the buttons and actions are disabled, and the wiring
// enables what it serves. A new component must be created before the wiring that looks it up by
// name.
void TZevEdu::BuildComponents()
{
    setWindowTitle(QStringLiteral("Sheetsmith v2"));
    resize(576, 357);
    setAcceptDrops(true);

    // The big-button panel spans the window's top; below it the pages and, at the right edge, the
    // panel of tool bars. Margins stay small so that the narrow layout holds its controls.
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);

    PanelTop = Named(*this, new QWidget(central), "PanelTop", "TPanel");
    auto* top = new QHBoxLayout(PanelTop);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(Named(*this, new QPushButton(QStringLiteral("&Wczytaj raster..."), PanelTop), "Button1", "TButton"));
    top->addWidget(Named(*this, new QPushButton(QStringLiteral("&Dane kalibracji"), PanelTop), "BitBtnDaneKal", "TBitBtn"));
    top->addWidget(Named(*this, new QPushButton(QStringLiteral("&Kalibruj"), PanelTop), "BitBtnKalibr", "TBitBtn"));
    // The panel's height at design, or its buttons' when the font needs more.
    PanelTop->setFixedHeight(std::max(41, PanelTop->sizeHint().height()));
    // Starts hidden; ApplyOptions shows it when the ClassicSheetsmith option is set.
    PanelTop->setVisible(false);
    column->addWidget(PanelTop);

    auto* body = new QWidget(central);
    // Below the big buttons the narrow layout shows nothing of the pages: they may shrink to nothing.
    body->setMinimumSize(1, 1);
    auto* outer = new QHBoxLayout(body);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);
    auto* left = new QVBoxLayout;
    // The stretch of 1 gives spare width to the pages, so the tool bars on the right keep their
    // own width.
    outer->addLayout(left, 1);
    column->addWidget(body, 1);

    PageControl1 = Named(*this, new QTabWidget(body), "PageControl1", "TPageControl");
    // The page builders run before BuildMenus, because they create ListViewRas and ButtonCalType,
    // which later steps use.
    TabSheet3 = Named(*this, BuildManagerPage(), "TabSheet3", "TTabSheet");
    TabSheet2 = Named(*this, BuildCalibrationPage(), "TabSheet2", "TTabSheet");
    TabSheet1 = Named(*this, BuildCalibratedPage(), "TabSheet1", "TTabSheet");
    // The first tab added becomes the current one, so the window opens on "Manager".
    PageControl1->addTab(TabSheet3, QStringLiteral("Manager"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Kalibracja"));
    PageControl1->addTab(TabSheet1, QStringLiteral("Rastry kalibrowane"));
    left->addWidget(PageControl1);

    auto* panelRight = Named(*this, new QWidget(body), "PanelRight", "TPanel");
    auto* right = new QVBoxLayout(panelRight);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    // Makes one vertical tool bar with its buttons and registers both by name. The second string
    // of a pair is the tool tip; an empty one leaves the button without a tip.
    auto addBar = [&](const char* name, std::initializer_list<std::pair<const char*, const char*>> buttons) {
        auto* bar = Named(*this, new QToolBar(panelRight), name, "TToolBar");
        bar->setOrientation(Qt::Vertical);
        bar->setMovable(false);
        for (const auto& [button, hint] : buttons) {
            auto* b = Named(*this, new QToolButton(bar), button, "TToolButton");
            b->setToolTip(QString::fromUtf8(hint));
            bar->addWidget(b);
        }
        right->addWidget(bar);
    };
    addBar("ToolBar3", {{"ToolButton2", "Pomoc, opcje ..."}});
    addBar("ToolBar1", {{"ToolButton1", "Pokaż szczegóły"}});
    addBar("ToolBarRight", {{"ToolButtonRefresh", "Odświeża listę rastrów"},
                            {"ToolButtonZoomSelected", "Zoom do zaznaczonych rastrów"},
                            {"ToolButtonSelectByClick", "Zaznaczanie rastrów przez klikanie na rysunku"},
                            {"ToolButtonSelectByRect", "Zaznaczanie rastrów na rysunku prostokątem"},
                            {"ToolButtonDelete", ""},
                            {"ToolButtonZoomCPraster", ""},
                            {"ToolButtonZoomCPdesign", ""}});
    // Both zoom buttons are created so that they can be found by name, but they start out of
    // sight.
    Find<QToolButton>(QStringLiteral("ToolButtonZoomCPraster"))->setVisible(false);
    Find<QToolButton>(QStringLiteral("ToolButtonZoomCPdesign"))->setVisible(false);
    outer->addWidget(panelRight);
    setCentralWidget(central);
    // BuildMenus comes first: BuildCommandComponents adds items to PopupMenuListViewRas and looks
    // that menu up by name.
    BuildMenus();
    BuildCommandComponents();
    editor_->BuildEditComponents();
    ApplyGlyphs();
    // Handlers of later work stay disabled until they are built.
    for (QObject* c : Components()) {
        if (auto* w = qobject_cast<QWidget*>(c); w && (qobject_cast<QToolButton*>(w) || qobject_cast<QPushButton*>(w)))
            w->setEnabled(false);
        if (auto* a = qobject_cast<QAction*>(c))
            a->setEnabled(false);
    }
    // The wiring has to follow the loop above, since it enables the commands it connects and the
    // loop would disable them again.
    WireRasterListCommands();
    WireCommands();
    calPage_->Wire();
    gridButton_->Wire();
    editor_->WireEditCommands();
    // The method button and its menu items are enabled directly, because neither wiring function
    // in this class's command table names them.
    ButtonCalType->setEnabled(true);
    for (QAction* a : PopupMenuCalType->actions())
        a->setEnabled(true);
}

// Connects these commands straight to their signals and not through GuardCommand, so RunCommand's
// CAD scope and its out-of-memory message do not apply to them. It also runs before WireCommands
// has created commandGuard_.
void TZevEdu::WireRasterListCommands()
{
    const auto onClick = [this](const char* button, std::function<void()> handler) {
        connect(Find<QToolButton>(QLatin1String(button)), &QToolButton::clicked, this, std::move(handler));
    };
    // The handlers capture this reference, which means the object itself and not the local name,
    // so they stay valid after the function returns for as long as listCommands_ keeps that
    // object.
    TRasterListCommands& list = *listCommands_;
    onClick("ToolButtonRefresh", [this] { UpdateRasterList(); });
    onClick("ToolButtonZoomSelected", [&list] { list.ZoomToSelectedRasters(); });
    onClick("ToolButtonSelectByClick", [&list] { list.SelectRastersByClick(); });
    onClick("ToolButtonSelectByRect", [&list] { list.SelectRastersByRect(); });
    connect(Find<QAction>(QStringLiteral("MenuItemSelectAll")), &QAction::triggered, this, [&list] { list.SelectAllRasters(); });
    connect(Find<QAction>(QStringLiteral("MenuItemInvertSelection")), &QAction::triggered, this,
            [&list] { list.InvertRasterSelection(); });
    // Refresh and invert do not depend on the selection; the others follow it (UpdateRasterEditButtons).
    Find<QToolButton>(QStringLiteral("ToolButtonRefresh"))->setEnabled(true);
    Find<QAction>(QStringLiteral("MenuItemInvertSelection"))->setEnabled(true);
    // Each change of the selection recomputes which commands are available, so code that changes
    // the selection need not do it separately.
    connect(ListViewRas, &QTreeWidget::itemSelectionChanged, this, &TZevEdu::UpdateRasterEditButtons);
    // With this policy Qt sends customContextMenuRequested instead of handling the click itself.
    // For a scrolling widget the position is relative to the viewport, so it is mapped from there
    // and not from the tree.
    ListViewRas->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListViewRas, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        Find<QMenu>(QStringLiteral("PopupMenuListViewRas"))->popup(ListViewRas->viewport()->mapToGlobal(at));
    });
}

// The page is created without a parent; addTab in BuildComponents hands it to the tab widget.
QWidget* TZevEdu::BuildManagerPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = Named(*this, new QToolBar(page), "ToolBarManager", "TToolBar");
    bar->setMovable(false);
    for (const char* name : {"ToolButton3", "ToolButtonScan", "ToolButton4", "ToolButtonSetSrcRaster", "ToolButtonInfo",
                             "ToolButtonFlood", "ToolButtonExternalEdit", "ToolButtonInversion", "ToolButtonDespeckle",
                             "ToolButtonRemoveBorder", "ToolButtonCrop", "ToolButtonConvert", "ToolButtonEditTools",
                             "ToolButtonUndo"}) {
        // The names are plain character pointers, so strcmp compares the text where == would
        // compare addresses.
        if (std::strcmp(name, "ToolButtonFlood") == 0) { // the colour button whose colour the fill takes
            auto* flood = Named(*this, new TColorBtn(bar), name, "TColorBtn");
            flood->setToolTip(QStringLiteral("Zamalowanie obszaru"));
            // The active colour and the target colour both start as white, so the button and the
            // fill agree from the beginning.
            flood->SetActiveColor(clWhite);
            flood->TargetColor = clWhite;
            bar->addWidget(flood);
            continue;
        }
        bar->addWidget(Named(*this, new QToolButton(bar), name, "TToolButton"));
    }
    layout->addWidget(bar);
    ListViewRas = Named(*this, new QTreeWidget(page), "ListViewRas", "TListView");
    // Column 1 must hold the full path, because SingleSelectedRaster and DetachSelectedRasters
    // compare it with the raster's FilePath.
    ListViewRas->setHeaderLabels({QStringLiteral("Nazwa"), QStringLiteral("Ścieżka")});
    // Allows several rows to be selected, which detaching and the display commands work on;
    // commands for one raster check the count themselves.
    ListViewRas->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListViewRas->setRootIsDecorated(false);
    layout->addWidget(ListViewRas);
    return page;
}

// Builds the tool bar and the point table. The starting state has to agree with the method menu:
// the button reads "optymalna" because BuildMenus checks MenuItemOptimal.
QWidget* TZevEdu::BuildCalibrationPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = Named(*this, new QToolBar(page), "ToolBar5", "TToolBar");
    bar->setMovable(false);
    const std::pair<const char*, const char*> buttons[] = {
        {"ButtonLoadRaster", "Kliknij aby wczytać raster źródłowy do kalibracji"},
        {"ButtonWarpData", "Kliknij aby wyświetlić opcje punktów dostosowania"},
        {"ButtonWarp", "Rozpoczyna generowanie nowego, skalibrowanego rastra"},
        {"SBtnGenSiatki", "Uruchom generator siatki"},
        {"SBtnFastGridCal", "Rozpocznij \"szybką kalibrację na siatkę\""},
    };
    for (const auto& [name, hint] : buttons) {
        auto* b = Named(*this, new QToolButton(bar), name, "TToolButton");
        b->setToolTip(QString::fromUtf8(hint));
        bar->addWidget(b);
    }
    ButtonCalType = Named(*this, new QToolButton(bar), "ButtonCalType", "TButton");
    ButtonCalType->setText(QStringLiteral("optymalna"));
    ButtonCalType->setToolTip(QStringLiteral("Metoda transformacji"));
    // MenuItemHelmertClick derives the caption length from this width: 120 pixels allow 12
    // characters, and longer captions are cut.
    ButtonCalType->setFixedWidth(120);
    // A press opens the method menu at once, so the button needs no click handler of its own.
    ButtonCalType->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(ButtonCalType);
    ChBHausbrandt = Named(*this, new QCheckBox(QStringLiteral("Poprawki Hausbrandta"), bar), "ChBHausbrandt", "TCheckBox");
    ChBHausbrandt->setToolTip(QStringLiteral("Czy użyć poprawek Hausbranda w transformacji"));
    // Checked but disabled, as MenuItemHelmertClick leaves the box for the optimal method;
    // choosing Helmert, for example, enables it with the mark already set.
    ChBHausbrandt->setChecked(true);
    ChBHausbrandt->setEnabled(false);
    bar->addWidget(ChBHausbrandt);
    layout->addWidget(bar);

    CalGrdView = Named(*this, new TVtGrid(page), "CalGrd", "TVtGrid");
    CalGrdView->setToolTip(QStringLiteral("Kliknij prawym przyciskiem, aby wyświetlić menu podręczne"));
    TVtGridModel& grid = CalGrdView->Grid();
    // The column numbers are used elsewhere as plain figures: 0 carries the used mark, 2 and 3 the
    // raster position, 4 and 5 the design position, 8 the total deviation. Moving a column means
    // changing those places too.
    grid.SetColCount(9);
    grid.SetRowCount(10);
    grid.RowCountChanging = true;
    grid.RowIndexDisplay = false;
    grid.RowSelectionDisplayMode = 0;
    // These strings go to the grid through SetNaglowek. The width of a heading is measured further
    // down on the grid's own cell text, not on the strings here.
    const char* headers[] = {"t    użyty", "t    nr punktu", "i0z  X rastra", "i0z  Y rastra", "f3   X projektu",
                             "f3   Y projektu", "f3   odch X", "f3   odch Y", "f3   odch XY"};
    const int widths[] = {34, 55, 60, 58, 82, 83, 51, 49, 49};
    // The design columns of the drawing's coordinates hold national-grid numbers (7 digits, 3 decimals)
    // whole in the window's font, inside the cell's margins.
    const int coordinate = CalGrdView->fontMetrics().horizontalAdvance(QStringLiteral("5501200.000")) + 8;
    QStringList header;
    for (int c = 0; c < 9; ++c) {
        header << QString::fromUtf8(headers[c]);
        grid.SetColWidths(c, c == 4 || c == 5 ? std::max(widths[c], coordinate) : widths[c]);
    }
    // Must come before the loop below, which reads the headings back from row 0 of the grid.
    grid.SetNaglowek(header);
    // Headings whole at the window's font: a column narrower than its heading grows to it.
    for (int c = 0; c < 9; ++c) {
        const int heading = CalGrdView->fontMetrics().horizontalAdvance(grid.Cells(c, 0)) + 8;
        // Columns can grow here but not shrink: a heading of 40 pixels needs 48 and widens the 34
        // pixel column, while an 82 pixel column stays as it is.
        if (heading > grid.ColWidths(c))
            grid.SetColWidths(c, heading);
    }
    layout->addWidget(CalGrdView);
    return page;
}

// Builds two groups of the same shape, one for the source raster and one for the calibrated
// raster. The button names tie them to WireCommands, where O1 and W1 serve the source and O2 and
// W2 the destination.
QWidget* TZevEdu::BuildCalibratedPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    // Returns the path label of the group, since the window keeps that pointer to change the text
    // later; the buttons are found by name.
    auto group = [&](const char* title, const char* label, std::initializer_list<std::pair<const char*, const char*>> buttons) {
        auto* box = new QGroupBox(QString::fromUtf8(title), page);
        auto* grid = new QGridLayout(box);
        grid->setContentsMargins(4, 2, 4, 2);
        grid->setHorizontalSpacing(4);
        grid->setVerticalSpacing(2);
        auto* lab = Named(*this, new TPathLabel(QStringLiteral("(brak)"), box), label, "TLabel");
        // The label fills row 0 across all three button columns, which gives a path the full width
        // of the group.
        grid->addWidget(lab, 0, 0, 1, 3);
        int i = 0;
        for (const auto& [name, caption] : buttons) {
            // Fills rows of three below the label: button 0 goes to row 1, column 0, and button 4
            // to row 2, column 1, so six buttons take two rows.
            grid->addWidget(Named(*this, new QPushButton(QString::fromUtf8(caption), box), name, "TButton"), 1 + i / 3, i % 3);
            ++i;
        }
        layout->addWidget(box);
        return lab;
    };
    LabelSrc = group("Raster źródłowy", "LabelSrc",
                     {{"ButtonOpen", "Wczytaj..."}, {"O1", "Odłącz"}, {"W1", "Wyślij ponownie"},
                      {"ButtonInfoSrc", "Informacje o rastrze..."}, {"ButtonPreviewSrc", "Podgląd rastra..."},
                      {"BitBtnSrc", "Więcej narzędzi"}});
    LabelDst = group("Raster skalibrowany", "LabelDst",
                     {{"ButtonFurtherCal", "Dalsza kalibracja"}, {"O2", "Odłącz"}, {"W2", "Wyślij ponownie"},
                      {"ButtonInfoDst", "Informacje o rastrze..."}, {"ButtonPreviewDst", "Podgląd rastra..."},
                      {"BitBtnDest", "Więcej narzędzi"}});
    // Takes up the spare height, so both groups stay at the top of the page at their natural size.
    layout->addStretch(1);
    return page;
}

// Creates the popup menus and their items by name, without connecting anything. It needs
// ButtonCalType from BuildCalibrationPage, to which the method menu is attached at the end.
void TZevEdu::BuildMenus()
{
    auto menu = [&](const char* name, std::initializer_list<ItemSpec> items) {
        auto* m = Named(*this, new QMenu(this), name, "TPopupMenu");
        for (const ItemSpec& i : items)
            MenuItem(m, i.name, i.caption);
        return m;
    };
    menu("PopupMenu1", {{"Pomoc1", "Pomoc"}, {"Opcje1", "Opcje..."}, {"UstawieniaCAD1", "Ustawienia CAD ..."},
                        {"Aktualizacje1", "Sprawdź aktualizacje..."}, {"Oprogramie1", "O programie..."}});
    menu("GetRaster1", {{"MenuLoadRasterFromFile", "Wczytaj raster z pliku..."},
                        {"MenuLoadRasterFromScanner", "Wczytaj raster ze skanera"},
                        {"MenuLoadExistingRaster", "Wskaż istniejący raster..."}});
    // The source and destination menus hold the same twelve entries, so one pass builds each of
    // them.
    for (const char* name : {"PopupMenuSrc", "PopupMenuDest"}) {
        const QByteArray n(name);
        // The suffix comes from the menu's name, so the crop item is "MenuItemCropSrc" in one menu
        // and "MenuItemCropDest" in the other.
        const QByteArray s = n.endsWith("Src") ? "Src" : "Dest";
        // Item names carry the menu's suffix so that both menus' items can be looked up.
        std::vector<QByteArray> names;
        for (const char* base : {"SaveGeoref", "Export", "Sep1", "Inversion", "Despeckle", "Crop", "DrawRect", "CutRect",
                                 "DrawPolygon", "CutPolygon", "Sep2", "Undo"})
            names.push_back(QByteArray("MenuItem") + base + s);
        // Matched to the names above by position, so both lists must change together; nullptr at
        // positions 2 and 10, counted from 0, turns "Sep1" and "Sep2" into separators.
        const char* captions[] = {"Zapisz georeferencje", "Eksport", nullptr, "Inwersja", "Odszumianie",
                                  "Przytnij raster", "Rysuj prostokąt", "Wytnij prostokąt", "Rysuj wielobok",
                                  "Wytnij wielobok", nullptr, "Cofnij edycję"};
        auto* m = Named(*this, new QMenu(this), name, "TPopupMenu");
        for (size_t i = 0; i < names.size(); ++i)
            MenuItem(m, names[i].constData(), captions[i]);
    }
    // BuildCommandComponents later appends the file commands to this menu.
    menu("PopupMenuListViewRas", {{"MenuItemSelectAll", "Zaznacz wszystko"},
                                  {"MenuItemInvertSelection", "Odwróć zaznaczenie"},
                                  {"MenuItemRasterPreview", "Podgląd rastra..."},
                                  {"MenuItemCopyPathToClipboard", "Kopiuj ścieżkę do schowka"},
                                  {"MenuItemSaveGeoreference", "Zapisz georeferencje"}});
    menu("Punktykalibracji1", {{"MenuReadCP", "Pobierz z ostatniej edytowanej warstwy"},
                               {"MenuItemClearCpFromDrawing2", "Usuń z rysunku ostatnio pobrane linie"},
                               {"N1", nullptr},
                               {"MenuAddPointsByClickingAtDrawing", "Definiuj przez wskazywanie na rysunku"},
                               {"N2", nullptr},
                               {"Czytajzpliku1", "Wczytaj z pliku..."},
                               {"Zapiszdopliku1", "Zapisz do pliku..."},
                               {"Raport1", "Raport..."},
                               {"N3", nullptr},
                               {"Oblicz1", "Oblicz parametry transformacji"}});
    // Separator names go on from the previous menu, which ended at N3, so that each component name
    // stays unique in the window.
    menu("CalGrdMnu", {{"Wstawwiersz1", "Wstaw wiersz"}, {"Kasujwiersz1", "Kasuj wiersz"},
                       {"Zaznacz1", "Zaznacz/odznacz"}, {"N4", nullptr}, {"Nowedane1", "Nowe dane"},
                       {"MenuItemClearCpFromDrawing", "Usuń z rysunku ostatnio pobrane linie"}, {"N5", nullptr},
                       {"MenuItemZoomCPraster", "Pokaż ten punkt na rastrze"},
                       {"MenuItemZoomCPdesign", "Pokaż ten punkt na rysunku"},
                       {"Iddonajwikszejodchyki1", "Idź do największej odchyłki"}, {"N6", nullptr},
                       {"MenuItemFindCPraster", "Znajdź w tabelce kliknięty punkt na rastrze"},
                       {"MenuItemFindCPdesign", "Znajdź w tabelce kliknięty punkt na rysunku"}, {"N7", nullptr},
                       {"MenuItemRenumberPointNo", "Przenumeruj numery punktów"}});
    // The names of the nine methods must stay equal to those in kMethodItems, through which the
    // page reads and sets the choice. The order of the two lists may differ.
    PopupMenuCalType = menu("PopupMenuCalType", {{"MenuItemHelmert", "przez podobieństwo (Helmert)"},
                                                 {"MenuItemOrthogonalAffine", "przez powinowactwo (orthogonal affine)"},
                                                 {"MenuItemGeneralAffine", "afiniczna (general affine)"},
                                                 {"MenuItemBilinear", "dwuliniowa (bilinear)"},
                                                 {"MenuItemBisquared", "wielomianowa 2 stopnia (bisquared)"},
                                                 {"MenuItemBicubic", "wielomianowa 3 stopnia (bicubic)"},
                                                 {"N8", nullptr},
                                                 {"MenuItemOnlyMove", "tylko przesunięcie"},
                                                 {"MenuItemOnlyMoveScale", "tylko przesunięcie i przeskalowanie"},
                                                 {"N9", nullptr},
                                                 {"MenuItemOptimal", "optymalna"}});
    // Items must be checkable to carry the mark that GetSelectedCalMethod reads; separators are
    // left out.
    for (QAction* a : PopupMenuCalType->actions())
        a->setCheckable(!a->isSeparator());
    // Sets the mark directly, without the click handler, because the button caption and the
    // Hausbrandt box already start in the matching state.
    Find<QAction>(QStringLiteral("MenuItemOptimal"))->setChecked(true);
    ButtonCalType->setMenu(PopupMenuCalType);
}
