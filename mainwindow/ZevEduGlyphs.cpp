// Members of TZevEdu: the glyphs.
// The glyphs and hints of the main window's buttons.
#include "mainwindow/ZevEdu.h"

#include "platform/ui/Glyphs.h"

#include <QAbstractButton>
#include <QLabel>

namespace {

struct GlyphSpec {
    const char* button;
    const char* theme;             // freedesktop standard name
    QStyle::StandardPixmap fallback;
    const char* hint;              // nullptr: the button keeps its hint
    const char* caption;           // shown when there is no glyph
};

constexpr QStyle::StandardPixmap kNone = QStyle::SP_CustomBase;

const GlyphSpec kGlyphs[] = {
    {"ToolButton2", "help-browser", QStyle::SP_DialogHelpButton, "Pomoc, opcje ...", "?"},
    {"ToolButtonRefresh", "view-refresh", QStyle::SP_BrowserReload, "Odświeża listę rastrów", "Odśwież"},
    {"ToolButtonZoomSelected", "system-search", kNone, "Zoom do zaznaczonych rastrów", "Zoom"},
    {"ToolButtonSelectByClick", "input-mouse", kNone, "Zaznaczanie rastrów przez klikanie na rysunku", "Wskaż"},
    {"ToolButtonSelectByRect", "edit-select-all", kNone, "Zaznaczanie rastrów na rysunku prostokątem", "Prostokąt"},
    {"ToolButtonDelete", "edit-delete", QStyle::SP_TrashIcon, "Odłączanie zaznaczonych rastrów", "Odłącz"},
    {"ToolButtonZoomCPraster", "image-x-generic", kNone, "Pokaż ten punkt na rastrze", "Raster"},
    {"ToolButtonZoomCPdesign", "applications-graphics", kNone, "Pokaż ten punkt na rysunku", "Rysunek"},
    {"ToolButton3", "document-open", QStyle::SP_DialogOpenButton, "Dołącz raster lub wiele rastrów georeferencyjnych...",
     "Dołącz"},
    {"ToolButtonScan", "camera-photo", kNone, "Wczytaj raster ze skanera...", "Skanuj"},
    {"ToolButton4", "document-save-as", QStyle::SP_DialogSaveButton, "Zapisz raster jako...", "Zapisz"},
    {"ToolButtonSetSrcRaster", "go-jump", QStyle::SP_ArrowForward, "Ustawia zaznaczony raster jako źródłowy do kalibracji",
     "Źródło"},
    {"ToolButtonInfo", "dialog-information", QStyle::SP_MessageBoxInformation, "Informacje o rastrze...", "Info"},
    {"ToolButtonExternalEdit", "accessories-text-editor", kNone, "Edycja w zewnętrznym edytorze", "Edytor"},
    {"ToolButtonInversion", "applications-graphics", kNone, "Inwersja", "Inwersja"},
    {"ToolButtonDespeckle", "edit-clear", QStyle::SP_DialogResetButton, "Odszumianie", "Odszumianie"},
    {"ToolButtonRemoveBorder", "edit-cut", kNone, "Usuwanie śladu po przycięciu do ramki sekcyjnej", "Ramka"},
    {"ToolButtonCrop", "view-fullscreen", kNone, "Przycięcie rastra", "Przytnij"},
    {"ToolButtonConvert", "document-properties", kNone, "Konwersja", "Konwersja"},
    {"ToolButtonEditTools", "preferences-system", kNone, "Więcej narzędzi", "Więcej"},
    {"ToolButtonUndo", "edit-undo", QStyle::SP_ArrowBack, "Cofnij ostatnie zmiany na zaznaczonych rastrach", "Cofnij"},
    {"ButtonLoadRaster", "document-open", QStyle::SP_DialogOpenButton, nullptr, "Wczytaj"},
    {"ButtonWarpData", "x-office-spreadsheet", QStyle::SP_FileDialogDetailedView, nullptr, "Dane"},
    {"ButtonWarp", "media-playback-start", QStyle::SP_MediaPlay, nullptr, "Kalibruj"},
    {"SBtnGenSiatki", "format-justify-fill", kNone, nullptr, "Siatka"},
    {"SBtnFastGridCal", "media-seek-forward", QStyle::SP_MediaSeekForward, nullptr, "Szybka"},
};

} // namespace

QPixmap LayoutGlyphPixmap(bool compact)
{
    // Detailed: back to the narrow window; compact: out to the details.
    const QIcon icon = compact ? ui::Glyph("go-next", QStyle::SP_ArrowRight) : ui::Glyph("go-previous", QStyle::SP_ArrowLeft);
    return icon.pixmap(16, 16);
}

void TZevEdu::ApplyGlyphs()
{
    for (const GlyphSpec& g : kGlyphs) {
        auto* button = Find<QAbstractButton>(QLatin1String(g.button));
        if (!button)
            continue;
        ui::SetGlyph(button, g.theme, g.fallback, QString::fromUtf8(g.caption));
        if (g.hint)
            button->setToolTip(QString::fromUtf8(g.hint));
    }
    for (const char* name : {"ToolButton1", "SpeedButton1"})
        if (auto* b = Find<QAbstractButton>(QLatin1String(name)))
            b->setIcon(Image3->pixmap());
}
