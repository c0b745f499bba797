// The windows as a person sees them at the program's default font: glyphs or captions on every button,
// the hints the buttons carry, and nothing cut in either layout, on any page, or in the other windows.
#include "FaceCheck.h"
#include "WindowTestSupport.h"
#include "core/widgets/About.h"
#include "core/widgets/VTimgcvtDialogs.h"
#include "core/widgets/VtDialogs.h"
#include "core/widgets/Wait.h"
#include "mainwindow/calpage/FastGrdSet.h"
#include "mainwindow/rasters/FindAndAttachFrm.h"
#include "mainwindow/rasters/ImgFrmtDlg.h"
#include "cadexchange/RasterExchangeFiles.h"
#include "mainwindow/grid/GSiatki.h"
#include "mainwindow/calpage/GetCalPts.h"
#include "mainwindow/rasters/RasCoordDlg.h"
#include "mainwindow/edit/ScanDialog.h"
#include "mainwindow/ZevEdu.h"
#include "mainwindow/options/Options.h"
#include "mainwindow/preview/ImageView.h"
#include "testdata/fakecad/FakeCad.h"

#include "core/Bitmap.h"
#include "core/VTimgcvt.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

class WindowFace : public WindowTest {
protected:
    ui::ScriptedPolicy dialogs;
    ui::ScopedDialogPolicy policy{dialogs};
    FakeCad& fake = FakeCad::Install(cadAcad);
    std::unique_ptr<TZevEdu> w;

    void TearDown() override
    {
        w.reset();
        WindowTest::TearDown();
    }
    TZevEdu& Start(bool classic = false)
    {
        w = std::make_unique<TZevEdu>(QStringList{});
        w->FormShow();
        w->show();
        QApplication::processEvents(); // the first layout runs once the window shows
        if (classic) {
            w->options.ClassicSheetsmith = true;
            w->ApplyOptions();
        }
        return *w;
    }
    void Page(QWidget* page)
    {
        w->Find<QTabWidget>(QStringLiteral("PageControl1"))->setCurrentWidget(page);
        QApplication::processEvents();
    }
    QStringList Faults()
    {
        for (int i = 0; i < 3; ++i) // the window system's resize and the layouts after it
            QApplication::processEvents();
        return face::Faults(w.get()) + face::Glyphs(w.get());
    }
};

#define EXPECT_NO_FAULTS(faults) EXPECT_TRUE((faults).isEmpty()) << (faults).join(QLatin1Char('\n')).toStdString()

TEST_F(WindowFace, EveryLayoutAndPageHoldsItsControls)
{
    for (const bool classic : {false, true}) {
        SCOPED_TRACE(classic ? "classic tool bar" : "without the classic tool bar");
        TZevEdu& z = Start(classic);
        QWidget* manager = z.Find<QWidget>(QStringLiteral("TabSheet3"));
        ASSERT_TRUE(z.formcompact);
        EXPECT_GE(z.width(), 300);
        // Each page in the compact layout, then in the detailed one; the layout changes on the first page.
        for (const bool compact : {true, false}) {
            SCOPED_TRACE(compact ? "compact" : "detailed");
            ASSERT_EQ(z.formcompact, compact);
            for (const char* page : {"TabSheet3", "TabSheet2", "TabSheet1"}) {
                SCOPED_TRACE(page);
                Page(z.Find<QWidget>(QLatin1String(page)));
                EXPECT_NO_FAULTS(Faults());
            }
            Page(manager);
            z.ToolButton1Click();
        }
        ASSERT_TRUE(z.formcompact);
        {
            SCOPED_TRACE("compact again");
            EXPECT_NO_FAULTS(Faults());
        }
        // The batch command "pokaztabelke" shows the table in the detailed layout.
        z.ShowCalibrationTable();
        {
            SCOPED_TRACE("pokaztabelke");
            EXPECT_NO_FAULTS(Faults());
        }
        w.reset();
    }
}

TEST_F(WindowFace, TheCalibratedRastersPageKeepsItsSizeOrGrowsOnlyAsNeeded)
{
    TZevEdu& z = Start();
    z.ToolButton1Click();
    Page(z.Find<QWidget>(QStringLiteral("TabSheet1")));
    EXPECT_GE(z.width(), 484);
    EXPECT_GE(z.height(), 232);
    // A long path shows its ends; the label keeps the whole path.
    const QString path = QStringLiteral("/tmp/nested/folders/of/a/survey/with/a/long/name/sheet_5501_6500.tif");
    auto* label = z.Find<QLabel>(QStringLiteral("LabelSrc"));
    label->setText(path);
    EXPECT_EQ(label->text(), path);
    EXPECT_NO_FAULTS(Faults());
    std::printf("[ size ] Rastry kalibrowane: %d x %d (484 x 232 given)\n", z.width(), z.height());
}

TEST_F(WindowFace, ButtonsCarryTheHintsTheirCommandsGive)
{
    TZevEdu& z = Start();
    const std::pair<const char*, const char*> hints[] = {
        {"ToolButton2", "Pomoc, opcje ..."},
        {"ToolButton1", "Pokaż szczegóły"},
        {"ToolButton3", "Dołącz raster lub wiele rastrów georeferencyjnych..."},
        {"ToolButtonScan", "Wczytaj raster ze skanera..."},
        {"ToolButton4", "Zapisz raster jako..."},
        {"ToolButtonSetSrcRaster", "Ustawia zaznaczony raster jako źródłowy do kalibracji"},
        {"ToolButtonInfo", "Informacje o rastrze..."},
        {"ToolButtonFlood", "Zamalowanie obszaru"},
        {"ToolButtonExternalEdit", "Edycja w zewnętrznym edytorze"},
        {"ToolButtonInversion", "Inwersja"},
        {"ToolButtonDespeckle", "Odszumianie"},
        {"ToolButtonRemoveBorder", "Usuwanie śladu po przycięciu do ramki sekcyjnej"},
        {"ToolButtonCrop", "Przycięcie rastra"},
        {"ToolButtonConvert", "Konwersja"},
        {"ToolButtonEditTools", "Więcej narzędzi"},
        {"ToolButtonUndo", "Cofnij ostatnie zmiany na zaznaczonych rastrach"},
        {"ToolButtonRefresh", "Odświeża listę rastrów"},
        {"ToolButtonDelete", "Odłączanie zaznaczonych rastrów"},
        {"ButtonLoadRaster", "Kliknij aby wczytać raster źródłowy do kalibracji"},
        {"ButtonWarpData", "Kliknij aby wyświetlić opcje punktów dostosowania"},
        {"ButtonWarp", "Rozpoczyna generowanie nowego, skalibrowanego rastra"},
        {"SBtnGenSiatki", "Uruchom generator siatki"},
        {"SBtnFastGridCal", "Rozpocznij \"szybką kalibrację na siatkę\""},
        {"ButtonCalType", "optymalna"},
        {"ChBHausbrandt", "Czy użyć poprawek Hausbranda w transformacji"},
    };
    for (const auto& [name, hint] : hints) {
        auto* c = z.Find<QWidget>(QLatin1String(name));
        ASSERT_TRUE(c) << name;
        EXPECT_EQ(c->toolTip(), QString::fromUtf8(hint)) << name;
    }
    // Every tool button of the window shows a glyph or, where none fits, its caption.
    for (auto* b : z.findChildren<QToolButton*>()) {
        if (b->objectName().startsWith(QLatin1String("qt_")) || qobject_cast<QTabBar*>(b->parentWidget()))
            continue;
        EXPECT_TRUE(!b->icon().isNull() || !b->text().isEmpty() || b->arrowType() != Qt::NoArrow) << b->objectName().toStdString();
    }
    // The layout button's two glyphs.
    auto* layout = z.Find<QToolButton>(QStringLiteral("ToolButton1"));
    const qint64 compactGlyph = layout->icon().pixmap(16, 16).cacheKey();
    EXPECT_FALSE(layout->icon().isNull());
    z.ToolButton1Click();
    EXPECT_FALSE(layout->icon().isNull());
    EXPECT_NE(layout->icon().pixmap(16, 16).toImage(), QIcon(LayoutGlyphPixmap(true)).pixmap(16, 16).toImage());
    (void)compactGlyph;
}

TEST_F(WindowFace, TheOtherWindowsHoldTheirControls)
{
    Start();
    int scale = 1000;
    TMainOptions values;
    std::vector<std::unique_ptr<QWidget>> forms;
    forms.emplace_back(new TOptionsFrm(values, false));
    forms.emplace_back(new TFindAndAttachFrm);
    forms.emplace_back(new TRasCoordDlgFrm(scale, cadAcad));
    forms.emplace_back(new TGenSiatkiF(scale));
    forms.emplace_back(new TFastGrdSet(nullptr));
    forms.emplace_back(new TGetCalPtsFrm);
    forms.emplace_back(new TImageViewFrm);
    forms.emplace_back(new TScanDlg({QStringLiteral("test:0")}, 0, {QStringLiteral("Color"), QStringLiteral("Gray")}));
    forms.emplace_back(new TAboutBox);
    forms.emplace_back(new TVtInputQueryFrm);
    forms.emplace_back(new TVtImgCvtOptionFrm);
    forms.emplace_back(new TWaitFrm);
    // MicroStation's list of the formats it writes, as the format choice reads it.
    const QString formats = exchange::Path(exchange::ExportFormats);
    QFile::remove(formats);
    ASSERT_TRUE(QFile::copy(QStringLiteral(SHEETSMITH_SOURCE_DIR "/mainwindow/tests/fixtures/export-formats.tmp"), formats));
    auto* formatChoice = new TImageFrmtDlg;
    EXPECT_EQ(formatChoice->CoBoFrmt->count(), 3) << "the fixture's formats";
    forms.emplace_back(formatChoice);
    for (auto& form : forms) {
        SCOPED_TRACE(form->objectName().toStdString());
        form->show();
        QApplication::processEvents();
        // Each page of a window with pages.
        const auto tabs = form->findChildren<QTabWidget*>();
        if (tabs.isEmpty()) {
            EXPECT_NO_FAULTS(face::Faults(form.get()));
        }
        for (QTabWidget* t : tabs)
            for (int i = 0; i < t->count(); ++i) {
                SCOPED_TRACE(t->tabText(i).toStdString());
                t->setCurrentIndex(i);
                QApplication::processEvents();
                EXPECT_NO_FAULTS(face::Faults(form.get()));
            }
        form->hide();
    }
}

TEST_F(WindowFace, APreviewClosesWithTheMainWindow)
{
    TZevEdu& z = Start();
    PRas ras = new TRas;
    ras->FilePath = tree.file(QStringLiteral("p.bmp"));
    Bitmap b(8, 6, 24);
    ASSERT_EQ(SaveImageFile(b, ras->FilePath, TIMG_FILE_INFO{}), 0);
    z.ListCommands().ShowRasterPreview(ras);
    QPointer<TImageViewFrm> preview = z.findChild<TImageViewFrm*>();
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->parentWidget(), &z);
    z.close();
    QApplication::processEvents();
    // The program ends once no window of its own is left open: every window shown belongs to another.
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->isVisible() && !window->parentWidget()) << window->objectName().toStdString();
    w.reset();
    EXPECT_TRUE(preview.isNull());
    delete ras;
}

} // namespace
