#include "QtPrinting.h"
#include "WindowTestSupport.h"
#include "testdata/fakecad/CadLinkSetup.h"
#include "cadlink/CadLink.h"
#include "calibration/WorldFile.h"
#include "core/LAMWcommon.h"
#include "core/VTimgcvt.h"
#include "core/widgets/TarnwellApplication.h"
#include "mainwindow/HelpViewer.h"
#include "mainwindow/ZevEdu.h"
#include "mainwindow/preview/ImageView.h"
#include "platform/os/FolderOpener.h"
#include "testdata/fakecad/FakeCad.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QProcess>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <gtest/gtest.h>

#include <new>

namespace {

struct FolderRecorder : os::FolderOpener {
    QList<std::pair<QString, QStringList>> shown;
    bool ShowItems(const QString& folder, const QStringList& files) override
    {
        shown.append({folder, files});
        return true;
    }
};

struct HelpRecorder : HelpViewer {
    QStringList topics;
    bool ShowTopic(const QString& file, const QString& topic) override
    {
        topics << file + u'|' + topic;
        return true;
    }
};

class Commands : public WindowTest {
protected:
    ui::ScriptedPolicy dialogs;
    ui::ScopedDialogPolicy policy{dialogs};
    FakeCad& fake = FakeCad::Install(cadAcad);
    FolderRecorder folders;
    os::FolderOpener* previousOpener = os::SetFolderOpener(&folders);
    HelpRecorder help;
    HelpViewer* previousViewer = SetHelpViewer(&help);
    std::unique_ptr<TZevEdu> w;

    void TearDown() override
    {
        w.reset();
        os::SetFolderOpener(previousOpener);
        SetHelpViewer(previousViewer);
        WindowTest::TearDown();
    }

    // A small raster file (a world file beside it with withWorld).
    QString Image(const QString& name, bool withWorld = false)
    {
        const QString path = tree.file(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        Bitmap b(40, 30, 8);
        b.FillRect(QRect(0, 0, 20, 30), 7);
        TIMG_FILE_INFO info;
        info.Compression = 1;
        EXPECT_EQ(SaveImageFile(b, path, info), 0);
        if (withWorld) {
            QFile world(WorldFileName(path));
            EXPECT_TRUE(world.open(QIODevice::WriteOnly));
            world.write("1\r\n0\r\n0\r\n-1\r\n0\r\n0\r\n");
        }
        return path;
    }
    void Draw(const QString& path, double x = 0) { DrawSmallRaster(fake, path, x); }
    TZevEdu& Start()
    {
        w = std::make_unique<TZevEdu>(QStringList{});
        w->FormShow();
        return *w;
    }
    QTreeWidget* List() const { return w->Find<QTreeWidget>(QStringLiteral("ListViewRas")); }
    void Select(std::initializer_list<int> rows)
    {
        List()->clearSelection();
        for (int r : rows)
            List()->topLevelItem(r)->setSelected(true);
    }
    QStringList Texts() const
    {
        QStringList t;
        for (const auto& s : dialogs.ShownDialogs())
            t << s.text;
        return t;
    }
    QStringList CallsNamed(const QString& name) const
    {
        QStringList found;
        for (const QString& c : fake.Calls)
            if (c.startsWith(name))
                found << c;
        return found;
    }
};

// --- layout ---

bool Shown(TZevEdu& w, const char* name)
{
    QApplication::processEvents(); // tool bars lay their buttons out when asked
    return w.Find<QWidget>(QLatin1String(name))->isVisibleTo(&w);
}

TEST_F(Commands, CompactManagerIsANarrowToolBarActingOnAllRasters)
{
    Draw(Image(QStringLiteral("a.tif")));
    Draw(Image(QStringLiteral("b.tif")), 100);
    TZevEdu& z = Start();
    z.show();
    QApplication::processEvents();
    EXPECT_TRUE(z.formcompact);
    EXPECT_EQ(z.width(), z.FitClientSize(300, z.height(), false).width()) << "300, or what the tab captions need";
    EXPECT_FALSE(z.BorderSizeable());
    for (const char* hidden : {"ToolButtonCrop", "ToolButtonInfo", "ToolButton4", "ToolButtonSetSrcRaster"})
        EXPECT_FALSE(Shown(z, hidden)) << hidden;
    EXPECT_TRUE(Shown(z, "ToolButton3"));
    EXPECT_EQ(List()->selectedItems().size(), 2);
    auto* toolBar = z.Find<QWidget>(QStringLiteral("ToolBarManager"));
    const int pageTop = z.Find<QWidget>(QStringLiteral("TabSheet3"))->mapTo(&z, QPoint(0, 0)).y();
    EXPECT_EQ(z.height(), pageTop + toolBar->sizeHint().height() + 1) << "down to the page's tool bar";
    EXPECT_EQ(z.Find<QWidget>(QStringLiteral("ButtonCalType"))->width(), 115);
    EXPECT_EQ(z.LayoutGlyph().pixmap(16).toImage(), z.Find<QLabel>(QStringLiteral("Image3"))->pixmap().toImage());
}

// The compact tool bar draws its glyphs as large as the detailed one (at least 16 pixels, the whole
// button shown); the method's caption is cut again for the button's width whenever the layout changes.
TEST_F(Commands, CompactGlyphsAndTheMethodCaptionFollowTheLayout)
{
    TZevEdu& z = Start();
    z.show();
    QApplication::processEvents();
    ASSERT_TRUE(z.formcompact);
    auto* toolBar = z.Find<QToolBar>(QStringLiteral("ToolBarManager"));
    const auto glyphs = [&] {
        QApplication::processEvents();
        QList<int> sizes;
        for (QAction* a : toolBar->actions()) {
            auto* b = qobject_cast<QToolButton*>(toolBar->widgetForAction(a));
            if (!b || !a->isVisible())
                continue;
            // The whole button inside the tool bar, its glyph drawn at its size.
            EXPECT_LE(b->geometry().bottom(), toolBar->contentsRect().bottom()) << b->objectName().toStdString();
            EXPECT_GE(b->height(), b->iconSize().height() + 4) << b->objectName().toStdString();
            sizes << std::min(b->iconSize().height(), b->height() - 4);
        }
        return sizes;
    };
    const QList<int> compact = glyphs();
    ASSERT_GE(compact.size(), 9); // and the fill's colour button
    for (int size : compact)
        EXPECT_GE(size, 16);
    auto* method = z.Find<QToolButton>(QStringLiteral("ButtonCalType"));
    z.CalPage().SetSelectedCalMethod(cmGeneralAffine);
    EXPECT_EQ(method->text(), QStringLiteral("afiniczn..."));

    z.ToolButton1Click();
    EXPECT_EQ(method->text(), QStringLiteral("afiniczna (g..."));
    const QList<int> detailed = glyphs();
    EXPECT_EQ(compact.first(), detailed.first());
    z.ToolButton1Click();
    EXPECT_EQ(method->text(), QStringLiteral("afiniczn..."));
}

TEST_F(Commands, DetailedSizesAreRestoredAndTheUsersSizeKept)
{
    TZevEdu& z = Start();
    z.show();
    QApplication::processEvents();
    auto* layoutButton = z.Find<QToolButton>(QStringLiteral("ToolButton1"));
    const int detailedHeight = z.frmHeight1;
    layoutButton->click();
    EXPECT_FALSE(z.formcompact);
    EXPECT_TRUE(z.BorderSizeable());
    EXPECT_EQ(z.size(), z.FitClientSize(484, detailedHeight, true)) << "484 wide, or what the page needs";
    EXPECT_EQ(z.Find<QWidget>(QStringLiteral("ButtonCalType"))->width(), 155);
    EXPECT_EQ(layoutButton->toolTip(), QStringLiteral("Ukryj szczegóły"));
    EXPECT_TRUE(Shown(z, "ToolButtonSetSrcRaster"));
    EXPECT_FALSE(Shown(z, "ToolButtonZoomCPraster"));
    EXPECT_EQ(z.LayoutGlyph().pixmap(16).toImage(), z.Find<QLabel>(QStringLiteral("Image2"))->pixmap().toImage());

    z.resize(640, 420); // the user's size
    layoutButton->click();
    EXPECT_TRUE(z.formcompact);
    EXPECT_EQ(z.width(), z.FitClientSize(300, z.height(), false).width()) << "300, or what the tab captions need";
    EXPECT_EQ(layoutButton->toolTip(), QStringLiteral("Pokaż szczegóły"));
    layoutButton->click();
    EXPECT_EQ(z.size(), QSize(640, 420));

    // A size given on one page goes with it to the next.
    auto* pages = z.Find<QTabWidget>(QStringLiteral("PageControl1"));
    z.resize(700, 450);
    pages->setCurrentWidget(z.Find<QWidget>(QStringLiteral("TabSheet2")));
    EXPECT_EQ(z.size(), QSize(700, 450));
    EXPECT_FALSE(Shown(z, "ToolButtonRefresh"));
    EXPECT_TRUE(Shown(z, "ToolButtonZoomCPraster"));
    z.resize(720, 460);
    pages->setCurrentWidget(z.Find<QWidget>(QStringLiteral("TabSheet1")));
    pages->setCurrentWidget(z.Find<QWidget>(QStringLiteral("TabSheet3")));
    EXPECT_EQ(z.size(), QSize(720, 460));
}

TEST_F(Commands, CalibratedRastersPageHasItsFixedSize)
{
    TZevEdu& z = Start();
    z.show();
    QApplication::processEvents();
    auto* pages = z.Find<QTabWidget>(QStringLiteral("PageControl1"));
    auto* layoutButton = z.Find<QToolButton>(QStringLiteral("ToolButton1"));
    const int panel = z.Find<QWidget>(QStringLiteral("PanelTop"))->minimumHeight();
    for (const bool compact : {true, false}) {
        SCOPED_TRACE(compact);
        if (z.formcompact != compact)
            layoutButton->click();
        pages->setCurrentWidget(z.Find<QWidget>(QStringLiteral("TabSheet1")));
        EXPECT_EQ(z.size(), z.FitClientSize(484, 273 - panel, true)) << "484 x 232, or what the page needs";
        EXPECT_FALSE(z.BorderSizeable());
        EXPECT_FALSE(layoutButton->isEnabled());
        EXPECT_FALSE(Shown(z, "ToolButtonRefresh"));
        pages->setCurrentWidget(z.Find<QWidget>(QStringLiteral("TabSheet3")));
        EXPECT_TRUE(layoutButton->isEnabled());
    }
}

TEST_F(Commands, TheTableCommandShowsTheDetailedCalibrationPage)
{
    TZevEdu& z = Start();
    z.show();
    QApplication::processEvents();
    z.ShowCalibrationTable();
    EXPECT_EQ(z.Find<QTabWidget>(QStringLiteral("PageControl1"))->currentWidget(), z.Find<QWidget>(QStringLiteral("TabSheet2")));
    EXPECT_FALSE(z.formcompact);
    EXPECT_EQ(z.size(), z.FitClientSize(z.frmWidth1, z.frmHeight1, true));
    EXPECT_TRUE(z.BorderSizeable());
    EXPECT_TRUE(z.Find<QToolButton>(QStringLiteral("ToolButton1"))->isChecked());
}

// --- detaching and deleting ---

TEST_F(Commands, DetachAndDeleteAsksFirst)
{
    const QString a = Image(QStringLiteral("a.tif"), true), b = Image(QStringLiteral("b.tif"), true);
    Draw(a);
    Draw(b, 100);
    TZevEdu& z = Start();
    PRas source = z.RasLst()[0];
    ASSERT_EQ(source->FilePath, a);
    z.SetSrcRas(source);

    dialogs.Queue(ui::mrCancel);
    z.Find<QAction>(QStringLiteral("MenuItemDeleteSelectedFilesWithGeoRef"))->trigger();
    ASSERT_EQ(Texts().size(), 1);
    EXPECT_TRUE(Texts()[0].startsWith(QStringLiteral("Czy chcesz odłączyć i usunąć z dysku 2 rastrów"))) << Texts()[0].toStdString();
    EXPECT_EQ(fake.Rasters.size(), 2u);
    EXPECT_TRUE(CallsNamed(QStringLiteral("CadDetachRaster")).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(a));

    dialogs.Queue(ui::mrYes);
    Select({0});
    z.DetachSelectedRasters(true);
    EXPECT_EQ(fake.Rasters.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(WorldFileName(a)));
    EXPECT_TRUE(QFileInfo::exists(b));
    EXPECT_EQ(RasterListCaptions(z), QStringList{QStringLiteral("b.tif")});
    EXPECT_EQ(z.SourceRaster(), source) << "the source's record survives";
    EXPECT_EQ(source->FilePath, a);
    EXPECT_EQ(fake.Connects, fake.Disconnects);
}

TEST_F(Commands, ARasterTheCadKeepsStaysListedWithItsFiles)
{
    const QString a = Image(QStringLiteral("a.tif"), true), b = Image(QStringLiteral("b.tif"));
    Draw(a);
    Draw(b, 100);
    TZevEdu& z = Start();
    fake.DetachFails = true;
    dialogs.Queue(ui::mrYes);
    z.DetachSelectedRasters(true);
    EXPECT_EQ(CallsNamed(QStringLiteral("CadDetachRaster")).size(), 2);
    EXPECT_TRUE(QFileInfo::exists(a));
    EXPECT_TRUE(QFileInfo::exists(WorldFileName(a)));
    EXPECT_TRUE(QFileInfo::exists(b));
    EXPECT_EQ(RasterListCaptions(z), (QStringList{QStringLiteral("a.tif"), QStringLiteral("b.tif")}));

    fake.DetachFails = false;
    Select({1});
    z.Find<QToolButton>(QStringLiteral("ToolButtonDelete"))->click();
    EXPECT_EQ(RasterListCaptions(z), QStringList{QStringLiteral("a.tif")});
    EXPECT_TRUE(QFileInfo::exists(b)) << "detaching alone keeps the file";
}

TEST_F(Commands, FreedRecordsLoseTheirUndoCopies)
{
    Draw(Image(QStringLiteral("a.tif")));
    TZevEdu& z = Start();
    const QString undo = tree.write(QStringLiteral("undo.bmp"), "u");
    z.RasLst()[0]->uFile = undo;
    z.DetachSelectedRasters(false);
    EXPECT_TRUE(z.RasLst().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(undo));
}

// --- folders, display settings ---

TEST_F(Commands, ExplorerOpensOneWindowPerFolderKeepingTheCase)
{
    const QString a = Image(QStringLiteral("One/Mixed.TIF"), true);
    const QString b = Image(QStringLiteral("Two/b.tif"), true);
    const QString c = Image(QStringLiteral("One/c.tif"));
    for (const QString& p : {a, b, c})
        Draw(p);
    TZevEdu& z = Start();
    Select({0, 1, 2});
    z.Find<QAction>(QStringLiteral("MenuItemOpenSelectedFileLocationsWithGeoRef"))->trigger();
    ASSERT_EQ(folders.shown.size(), 2);
    EXPECT_EQ(folders.shown[0].first, tree.file(QStringLiteral("One")));
    EXPECT_EQ(folders.shown[0].second.size(), 3);
    EXPECT_TRUE(folders.shown[0].second[0].endsWith(QStringLiteral("/Mixed.TIF")));
    EXPECT_TRUE(folders.shown[0].second[1].endsWith(QFileInfo(WorldFileName(a)).fileName()));
    EXPECT_TRUE(folders.shown[0].second[2].endsWith(QStringLiteral("/c.tif")));
    EXPECT_EQ(folders.shown[1].first, tree.file(QStringLiteral("Two")));

    folders.shown.clear();
    Select({1});
    z.ListCommands().ShowRastersInExplorer(true, false);
    ASSERT_EQ(folders.shown.size(), 1);
    EXPECT_EQ(folders.shown[0].second.size(), 1);
}

TEST_F(Commands, DisplaySettingsOfTheSelectedRasters)
{
    const QString a = Image(QStringLiteral("a.tif")), b = Image(QStringLiteral("b.tif"));
    Draw(a);
    Draw(b, 100);
    TZevEdu& z = Start();
    fake.Calls.clear();

    CadLinkSetup().settings.useaxauto = false;
    z.ListCommands().SetSelectedRastersDisplay(0, true);
    EXPECT_TRUE(fake.Calls.isEmpty()) << "nothing without automation";
    EXPECT_TRUE(Texts().isEmpty());
    CadLinkSetup().settings.useaxauto = true;

    List()->clearSelection();
    z.ListCommands().SetSelectedRastersDisplay(1, true);
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("Nie zaznaczono żadnych rastrów.")});

    Select({0, 1});
    z.Find<QAction>(QStringLiteral("MenuItemSetRasterColorToActiveCadColor"))->trigger();
    EXPECT_EQ(CallsNamed(QStringLiteral("CadSetRasterColor")),
              (QStringList{QStringLiteral("CadSetRasterColor: ") + b, QStringLiteral("CadSetRasterColor: ") + a}));
    Select({1});
    z.Find<QAction>(QStringLiteral("MenuItemSetVisibilityOff"))->trigger();
    z.Find<QAction>(QStringLiteral("MenuItemSetTransparencyOn"))->trigger();
    EXPECT_EQ(CallsNamed(QStringLiteral("CadSetRasterVisibility")), QStringList{QStringLiteral("CadSetRasterVisibility: ") + b + QStringLiteral("|0")});
    EXPECT_EQ(CallsNamed(QStringLiteral("CadSetRasterTransparency")), QStringList{QStringLiteral("CadSetRasterTransparency: ") + b + QStringLiteral("|1")});
    EXPECT_EQ(fake.Connects, fake.Disconnects);
}

// --- source and destination ---

TEST_F(Commands, MakeSource)
{
    const QString good = Image(QStringLiteral("good.tif"));
    const QString bad = tree.write(QStringLiteral("notes.xyz"), "not a raster");
    const QString gone = tree.file(QStringLiteral("gone.tif"));
    for (const QString& p : {good, bad, gone})
        Draw(p);
    TZevEdu& z = Start();
    auto* button = z.Find<QToolButton>(QStringLiteral("ToolButtonSetSrcRaster"));
    Select({0, 1});
    EXPECT_FALSE(button->isEnabled()) << "one raster at a time";

    Select({2});
    button->click();
    Select({1});
    button->click();
    EXPECT_EQ(Texts(), (QStringList{QStringLiteral("Nie mogę zlokalizować pliku ") + gone,
                                    QStringLiteral("Format wybranego pliku nie jest obsługiwany przez program Sheetsmith.")}));
    EXPECT_EQ(z.SourceRaster(), nullptr);

    Select({0});
    button->click();
    ASSERT_NE(z.SourceRaster(), nullptr);
    EXPECT_EQ(z.SourceRaster()->FilePath, good);
    EXPECT_TRUE(z.Batch().SourceBitmapLoaded());
    EXPECT_EQ(RasterListCaptions(z)[0], QStringLiteral("*good.tif"));
    EXPECT_TRUE(z.Find<QWidget>(QStringLiteral("ButtonInfoSrc"))->isEnabled());
}

TEST_F(Commands, FurtherCalibrationMakesTheDestinationTheSource)
{
    TZevEdu& z = Start();
    auto* further = z.Find<QPushButton>(QStringLiteral("ButtonFurtherCal"));
    EXPECT_FALSE(further->isEnabled());
    PRas destination = new TRas;
    destination->FilePath = Image(QStringLiteral("calibrated.tif"));
    z.SetDstRas(destination);
    ASSERT_TRUE(further->isEnabled());
    further->click();
    EXPECT_EQ(z.SourceRaster(), destination);
    EXPECT_EQ(z.DestinationRaster(), nullptr);
    EXPECT_TRUE(z.Batch().SourceBitmapLoaded());
    EXPECT_EQ(destination->Width, 40);
}

TEST_F(Commands, CopyPathOfTheOneSelectedRaster)
{
    const QString a = Image(QStringLiteral("a b.tif"));
    Draw(a);
    TZevEdu& z = Start();
    Select({0});
    z.Find<QAction>(QStringLiteral("MenuItemCopyPathToClipboard"))->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), a);

    // With two selected the command does nothing.
    Draw(Image(QStringLiteral("c.tif")));
    z.UpdateRasterList();
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    Select({0, 1});
    z.ListCommands().CopySelectedPathToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

// --- help, options, CAD settings, update check, about ---

TEST_F(Commands, MenuCommandsReachTheirWindows)
{
    TZevEdu& z = Start();
    AppHelpFile() = tree.write(QStringLiteral("Sheetsmith_PL.chm"), "help");
    z.Find<QAction>(QStringLiteral("Pomoc1"))->trigger();
    EXPECT_EQ(help.topics, QStringList{AppHelpFile() + u'|'});

    dialogs.Queue(ui::mrCancel);
    dialogs.Queue(ui::mrOk);
    z.Find<QAction>(QStringLiteral("Opcje1"))->trigger();
    z.Find<QAction>(QStringLiteral("Oprogramie1"))->trigger();
    ASSERT_EQ(dialogs.ShownDialogs().size(), 2);
    EXPECT_EQ(dialogs.ShownDialogs()[0].formName, QStringLiteral("OptionsFrm"));
    EXPECT_EQ(dialogs.ShownDialogs()[1].formName, QStringLiteral("AboutBox"));

    fake.Calls.clear();
    z.Find<QAction>(QStringLiteral("UstawieniaCAD1"))->trigger();
    EXPECT_EQ(fake.Calls, QStringList{QStringLiteral("ShowCadSettings: 1")});

    QStringList fetched;
    const UrlDownloader previous = SetUrlDownloader([&](const QString& url, const QString&, qint64) {
        fetched << url;
        return false;
    });
    z.Find<QAction>(QStringLiteral("Aktualizacje1"))->trigger();
    SetUrlDownloader(previous);
    EXPECT_FALSE(fetched.isEmpty());
    EXPECT_EQ(Texts().last(), QStringLiteral("Nie mogę połączyć się z serwerem"));
    AppHelpFile().clear();
}

// A command that runs out of memory ends as its failure, told as the others are, and the window goes
// on: here the update check's opening of the web page.
TEST_F(Commands, ACommandOutOfMemoryEndsAsItsFailure)
{
    TZevEdu& z = Start();
    const UrlDownloader previousDownloader = SetUrlDownloader([](const QString& url, const QString& destination, qint64) {
        QFile answer(destination);
        return answer.open(QIODevice::WriteOnly) &&
               answer.write("2099.1\r\n" + QUrl(url).resolved(QUrl("/news.html")).toEncoded() + "\r\n") > 0;
    });
    const WebAddressOpener previousOpener = SetWebAddressOpener([](const QString&) -> bool { throw std::bad_alloc(); });
    dialogs.Queue(ui::mrYes);
    z.Find<QAction>(QStringLiteral("Aktualizacje1"))->trigger();
    SetWebAddressOpener(previousOpener);
    SetUrlDownloader(previousDownloader);
    ASSERT_GE(Texts().size(), 2);
    EXPECT_TRUE(Texts()[Texts().size() - 2].startsWith(QStringLiteral("Jest dostępna aktualizacja programu do wersji 2099.1")));
    EXPECT_EQ(Texts().last(), QStringLiteral("Za mało pamięci do wykonania polecenia"));

    // The next command runs as ever.
    dialogs.Queue(ui::mrOk);
    z.Find<QAction>(QStringLiteral("Oprogramie1"))->trigger();
    EXPECT_EQ(dialogs.ShownDialogs().last().formName, QStringLiteral("AboutBox"));
}

TEST_F(Commands, TheFirstRunOpensTheIntroductoryTopicOnce)
{
    const QString file = tree.write(QStringLiteral("help.chm"), "help");
    AppHelpFile() = file;
    Start();
    w.reset();
    AppHelpFile() = file;
    Start();
    EXPECT_EQ(help.topics, QStringList{file + u'|' + file + QStringLiteral("::/1.1.htm")});
    AppHelpFile() = tree.file(QStringLiteral("missing.chm"));
    w.reset();
    Start();
    EXPECT_EQ(AppHelpFile(), QString()) << "a missing help file is forgotten";
}

// --- information and preview ---

TEST_F(Commands, InformationOfTheSelectedRaster)
{
    Draw(Image(QStringLiteral("a.tif")));
    TZevEdu& z = Start();
    Select({0});
    z.Find<QToolButton>(QStringLiteral("ToolButtonInfo"))->click();
    ASSERT_EQ(Texts().size(), 1);
    EXPECT_TRUE(Texts()[0].startsWith(QStringLiteral("nazwa rastra: a.tif\r"))) << Texts()[0].toStdString();
    EXPECT_TRUE(Texts()[0].contains(QStringLiteral("szerokość w jednostkach rysunku: 40.0000\r")));
}

QList<TImageViewFrm*> Previews()
{
    QList<TImageViewFrm*> found;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<TImageViewFrm*>(top); v && v->isVisible())
            found << v;
    return found;
}

TEST_F(Commands, PreviewOwnsItsCopyAndADamagedFileLeavesItEmpty)
{
    const QString good = Image(QStringLiteral("good.tif"));
    const QString bad = tree.write(QStringLiteral("bad.tif"), "damaged");
    Draw(good);
    Draw(bad);
    TZevEdu& z = Start();
    Select({0});
    z.Find<QAction>(QStringLiteral("MenuItemRasterPreview"))->trigger();
    QList<TImageViewFrm*> views = Previews();
    ASSERT_EQ(views.size(), 1);
    TImageViewFrm* view = views[0];
    EXPECT_EQ(view->windowTitle(), QStringLiteral("good.tif - podgląd rastra"));
    EXPECT_TRUE(view->StatusPanel(1)->text().startsWith(QStringLiteral("Kompresja: ")));
    EXPECT_EQ(view->StatusPanel(2)->text(), QString());
    EXPECT_TRUE(view->StatusPanel(3)->text().startsWith(QStringLiteral("Xdpi: ")));
    EXPECT_EQ(view->Image->size(), QSize(40, 30));
    EXPECT_FALSE(view->ToolBarAfterScan->isVisible());
    // The record may give its bitmap up: the preview keeps showing its own copy.
    z.RasLst()[0]->Image0.reset();
    EXPECT_EQ(view->Image->Picture()->Width(), 40);
    view->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Previews().isEmpty());

    // From the list, a damaged file gives the load's message and no preview.
    Select({1});
    z.Find<QAction>(QStringLiteral("MenuItemRasterPreview"))->trigger();
    EXPECT_TRUE(Texts().last().startsWith(QStringLiteral("Zły format lub za mało pamięci"))) << Texts().last().toStdString();
    EXPECT_TRUE(Previews().isEmpty());

    // The source and destination buttons take the same path: the message, and no empty preview.
    const qsizetype before = Texts().size();
    z.ListCommands().ShowRasterPreview(z.RasLst()[1]);
    ASSERT_EQ(Texts().size(), before + 1);
    EXPECT_TRUE(Texts().last().startsWith(QStringLiteral("Zły format lub za mało pamięci"))) << Texts().last().toStdString();
    EXPECT_TRUE(Previews().isEmpty());
}

} // namespace

namespace {

TEST_F(Commands, CoordinateColumnsHoldNationalGridNumbersWhole)
{
    const QFont original = QApplication::font();
    for (const int points : {0, 16}) {
        QFont font = original;
        if (points)
            font.setPointSize(points);
        QApplication::setFont(font);
        TZevEdu z({});
        auto* grid = z.Find<QAbstractItemView>(QStringLiteral("CalGrd"));
        const int text = grid->fontMetrics().horizontalAdvance(QStringLiteral("5501200.000"));
        for (const int column : {4, 5})
            EXPECT_GE(static_cast<QTableView*>(grid)->columnWidth(column) - 4, text) << points << " pt, column " << column;
    }
    QApplication::setFont(original);
}

// The program run without a screen prints only its own lines.
TEST(ProgramOutput, HasNoPlatformNotices)
{
    testsupport::TempTree tree;
    const QString batch = tree.write(QStringLiteral("b.txt"), "pokaztabelke\r\nzamknij\r\n");
    QProcess program;
    PrepareProgram(program, tree);
    program.start(QStringLiteral(SHEETSMITH_EXE), {batch});
    ASSERT_TRUE(program.waitForFinished(60000));
    const QString err = QString::fromUtf8(program.readAllStandardError());
    EXPECT_FALSE(err.contains(QStringLiteral("This plugin does not support"))) << err.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << err.toStdString();
}

} // namespace

namespace {

// A batch file that leaves the window open, then a person at it.
TEST_F(Commands, APersonAtTheWindowAfterABatchFile)
{
    SetAppProgramPath(tree.file(QStringLiteral("bin/SheetsmithTest")));
    const QString scan = Image(QStringLiteral("scan.tif"));
    const QString batch = tree.write(QStringLiteral("b.txt"), ("wczytajraster \"" + scan + "\"\r\npokaztabelke\r\n").toUtf8());
    w = std::make_unique<TZevEdu>(QStringList{batch});
    w->Batch().SetBatchDialogPolicy(&dialogs);
    w->FormShow();
    w->show();
    QApplication::processEvents();
    w->FormActivate();
    ASSERT_TRUE(w->Batch().SourceBitmapLoaded());
    EXPECT_FALSE(w->formcompact) << "the table command shows the details";

    w->Find<QToolButton>(QStringLiteral("ToolButton1"))->click();
    EXPECT_TRUE(w->formcompact);
    EXPECT_EQ(w->width(), w->FitClientSize(300, w->height(), false).width());
    w->Find<QToolButton>(QStringLiteral("ToolButton1"))->click();
    EXPECT_FALSE(w->formcompact);

    dialogs.Queue(ui::mrOk);
    w->Find<QAction>(QStringLiteral("Opcje1"))->trigger();
    EXPECT_EQ(dialogs.ShownDialogs().last().formName, QStringLiteral("OptionsFrm"));
    EXPECT_EQ(AppIniReadString(QStringLiteral("options"), QStringLiteral("DefaultJPEGQuality"), QString()), QStringLiteral("40"));

    w->Find<QPushButton>(QStringLiteral("ButtonPreviewSrc"))->click();
    const QList<TImageViewFrm*> views = Previews();
    ASSERT_EQ(views.size(), 1);
    EXPECT_EQ(views[0]->Image->size(), QSize(40, 30));
    EXPECT_EQ(views[0]->windowTitle(), QStringLiteral("scan.tif - podgląd rastra"));
    views[0]->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w->close();
    SetAppProgramPath(QString());
}

} // namespace
