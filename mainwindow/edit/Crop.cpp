// Cropping a raster to a picked rectangle (north up) or polygon (turned so that the polygon's smallest
// enclosing rectangle is axis-parallel, the pixels outside the polygon white), with its commands.
#include "mainwindow/edit/RasterEditor.h"

#include "cadexchange/CadRasters.h"
#include "cadexchange/CadReloadRaster.h"
#include "cadlink/CadLink.h"
#include "calibration/CalibrationState.h"
#include "core/MessageText.h"
#include "core/LibTiff.h"
#include "core/VTimgcvt.h"
#include "core/vtDebug.h"
#include "core/widgets/VtLang.h"
#include "mainwindow/options/MainOptions.h"
#include "mainwindow/raster/CropFrame.h"
#include "mainwindow/raster/RegionEffect.h"
#include "mainwindow/raster/uRectFromShape.h"
#include "platform/ui/DialogService.h"

#include <QFileInfo>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

QString Msg(const char* key, const char* text) { return TranslateMsg(QString::fromLatin1(key), QString::fromUtf8(text)); }

TCadPoint Corner(const TRas& ras, int column, int row)
{
    TCadPoint p;
    PixelToWorld(ras, column, row, p.x, p.y);
    return p;
}

// The record's placement and file options, to be put back when a crop does not go through.
struct TPlacement {
    double x, y, dimx, dimy, Rotation, Afinity;
    int32_t Width, Height;
    TIMG_FILE_INFO fileinfo;
    QString FilePath;
    explicit TPlacement(const TRas& r)
        : x(r.x), y(r.y), dimx(r.dimx), dimy(r.dimy), Rotation(r.Rotation), Afinity(r.Afinity), Width(r.Width),
          Height(r.Height), fileinfo(r.fileinfo), FilePath(r.FilePath)
    {
    }
    void PutBack(TRas& r) const
    {
        r.x = x, r.y = y, r.dimx = dimx, r.dimy = dimy, r.Rotation = Rotation, r.Afinity = Afinity;
        r.Width = Width, r.Height = Height, r.fileinfo = fileinfo, r.FilePath = FilePath;
    }
};

// Whether the crop may cut the raster from its file, decoding only the strips the rectangle keeps: a
// rectangle on a raster not loaded yet whose file is a TIFF that the core's reader decodes. Its size is
// then the file's.
bool CutFromFile(const TRas& ras, bool useRect, TTiffProbe& probe)
{
    if (!useRect || (ras.Image0 && !ras.Image0->IsNull()))
        return false;
    return ProbeTiff(ras.FilePath, probe) && TiffMayBeDecoded(probe) && probe.Width > 0 && probe.Height > 0 &&
           probe.Width <= uint64_t(std::numeric_limits<int32_t>::max()) && probe.Height <= uint64_t(std::numeric_limits<int32_t>::max());
}

} // namespace

int TRasterEditor::Crop2(PRas& Ras, bool useRect, double xBL, double yBL, double xTR, double yTR, std::span<const double> xa,
                   std::span<const double> ya)
{
    if (!Ras)
        return edit::NotDone;
    TRas& ras = *Ras;
    TTiffProbe probe;
    bool fromFile = CutFromFile(ras, useRect, probe);
    if (!fromFile && (!ras.Image0 || ras.Image0->IsNull()))
        return edit::NotDone;
    if (CadGetRaster(Ras) < 1)
        return edit::NotDone;
    if (fromFile)
        ras.Width = int32_t(probe.Width), ras.Height = int32_t(probe.Height);

    TCropFrame frame;
    if (useRect)
        frame = RectCropFrame(xBL, yBL, xTR, yTR);
    else if (!PolygonCropFrame(xa, ya, frame))
        return edit::NoArea;

    // Until the cropped file is written the record can go back: its file is never touched before.
    const TPlacement before(ras);
    bool resampled = false;
    const auto putBack = [&] {
        before.PutBack(ras);
        if (resampled) {
            auto bitmap = std::make_unique<Bitmap>();
            TIMG_FILE_INFO info;
            if (LoadImageFile(*bitmap, ras.FilePath, info) == 0)
                ras.Image0 = std::move(bitmap);
            else
                ras.Image0.reset();
        }
    };
    if (ras.Rotation != frame.Rotation) {
        // The resampling turns the whole image.
        if (fromFile && !host_.LoadRasterForEditing(Ras)) {
            before.PutBack(ras);
            return edit::NotDone;
        }
        fromFile = false;
        QString reason;
        if (!ResampleRaster(ras, frame.Rotation, &reason)) {
            if (!reason.isEmpty())
                ui::MessageDlg(reason, ui::MsgDlgType::Warning, ui::mbOK);
            return edit::NotDone;
        }
        resampled = true;
    }

    // The whole pixels of the frame, as the corners fall, not ordered.
    int left = 0, bottom = 0, right = 0, top = 0;
    WorldToPixel(ras, frame.A.x, frame.A.y, left, bottom);
    WorldToPixel(ras, frame.C.x, frame.C.y, right, top);
    const int W = ras.Width, H = ras.Height;
    const auto inR = [&](int cx, int cy) { return left <= cx && cx < right && top <= cy && cy < bottom; };
    if ((inR(0, 0) && inR(W, H)) || left >= right || top >= bottom) {
        putBack();
        return edit::NotDone;
    }
    const int L = std::max(left, 0), T = std::max(top, 0), R = std::min(right, W), B = std::min(bottom, H);
    if (L >= R || T >= B) {
        putBack();
        return edit::NotDone;
    }
    TCropFrame cut{Corner(ras, L, B), Corner(ras, L, T), Corner(ras, R, T), Corner(ras, R, B), ras.Rotation};
    if (useRect && options_.ResizeAfterCrop) {
        // The placement follows the picked frame as far as it covers the raster; the pixels stretch to it.
        const double x0 = std::max(std::min(xBL, xTR), ras.x), x1 = std::min(std::max(xBL, xTR), ras.x + ras.dimx);
        const double y0 = std::max(std::min(yBL, yTR), ras.y), y1 = std::min(std::max(yBL, yTR), ras.y + ras.dimy);
        if (ras.Rotation == 0 && x0 < x1 && y0 < y1)
            cut = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, 0};
    }

    // The part from the file, with the options its load gives; a file the part cannot be read from is
    // loaded whole, as any edit loads it, and says so when that fails too.
    Bitmap image;
    TIMG_FILE_INFO fileInfo = ras.fileinfo;
    if (fromFile && (LoadImageFilePart(image, ras.FilePath, QRect(L, T, R - L, B - T), fileInfo) != 0 ||
                     image.Width() != R - L || image.Height() != B - T)) {
        image = Bitmap();
        fileInfo = ras.fileinfo;
        fromFile = false;
        if (!host_.LoadRasterForEditing(Ras)) {
            putBack();
            return edit::NotDone;
        }
    }

    CadDetachRaster(Ras);
    const int r = host_.EnsureRasterWritable(ras);
    if (r == 0) {
        putBack();
        CadAttachRaster(Ras, {.writeWorldFile = CalState().AutoSaveGeoRef});
        return edit::NotDone;
    }

    if (!fromFile)
        image = ras.Image0->BlankLike(R - L, B - T);
    bool copied = false;
    if (!image.IsNull()) {
        ras.x = cut.A.x, ras.y = cut.A.y;
        ras.dimx = PointDistance(cut.A.x, cut.A.y, cut.B.x, cut.B.y);
        ras.dimy = PointDistance(cut.A.x, cut.A.y, cut.D.x, cut.D.y);
        ras.Width = image.Width(), ras.Height = image.Height();
        if (fromFile) {
            copied = true;
        } else if (useRect) {
            copied = image.CopyFrom(*ras.Image0, QPoint(L, T));
        } else {
            // The picked points, not the hull, in pixels of the new placement.
            std::vector<QPointF> clip;
            for (size_t i = 0; i < std::min(xa.size(), ya.size()); ++i) {
                double c = 0, row = 0;
                WorldToPixel(ras, xa[i], ya[i], c, row);
                clip.emplace_back(c, row);
            }
            copied = image.CopyFrom(*ras.Image0, QPoint(L, T), clip, image.ValueForColor(qRgb(255, 255, 255)));
        }
    }
    TIMG_FILE_INFO info = fileInfo;
    if (copied && CalState().UseDefaultImageSetup)
        SetDefaultImageInfo(image, info);
    if (!copied || SaveImageFile(image, ras.FilePath, info) != 0) {
        DebugLog(QStringLiteral("The cropped raster was not saved as %1").arg(ras.FilePath));
        putBack();
        CadAttachRaster(Ras, {.writeWorldFile = CalState().AutoSaveGeoRef});
        return edit::Error;
    }
    ras.fileinfo = info;
    ras.Image0 = std::make_unique<Bitmap>(std::move(image));
    CadAttachRaster(Ras, {.writeWorldFile = CalState().AutoSaveGeoRef});
    if (r != 2)
        CadRedrawRaster(Ras, true);
    host_.UpdateRasterEditButtons();
    return edit::Done;
}

int TRasterEditor::Crop(PRas& Ras, bool useRect)
{
    if (!Ras)
        return edit::Error;
    TRas& ras = *Ras;
    if (RefusedAsReadOnly(ras))
        return edit::Error;
    if (!CanSaveImageFile(ras.Image0.get(), ras.FilePath)) {
        ui::MessageDlg(Msg("msg39b", "Nieobsługiwany format zapisu. Nie mogę przyciąć rastra."), ui::MsgDlgType::Warning, ui::mbOK);
        return edit::Error;
    }
    if (options_.ShowRasterEditingWarnings) {
        QString text = Msg("msg45", "Wskaż na rysunku dwa punkty tworzące prostokąt do którego zostanie przycięty raster") + u':';
        if (options_.EditReplaceOriginalFile)
            text += u'\r' + FilledMessage(Msg("msg40", "Spowoduje to zastąpienie pliku %s. Czy chcesz kontynuować?"),
                                          {QFileInfo(ras.FilePath).fileName()});
        if (ui::MessageDlg(text, ui::MsgDlgType::Confirmation, ui::mbOK | ui::mbCancel) != ui::mrOk)
            return edit::Error;
    }
    host_.SendMainWindowBack();
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    if (GetCadRect(Msg("msg44", "Wskaż dwa punkty prostokąta:"), X1, Y1, X2, Y2) <= 0) {
        window_.setFocus();
        host_.BringMainWindowFront();
        return edit::Error;
    }
    int result = edit::Error;
    // A raster cut from its file keeps the options its file was saved with for the undo step: the load of
    // its first pixel gives them.
    TTiffProbe probe;
    Bitmap firstPixel;
    const bool fromFile =
        CutFromFile(ras, useRect, probe) && LoadImageFilePart(firstPixel, ras.FilePath, QRect(0, 0, 1, 1), ras.fileinfo) == 0;
    if (fromFile || host_.LoadRasterForEditing(&ras)) {
        TUndoCopy copy = EditUndoSave(ras);
        result = Crop2(Ras, useRect, X1, Y1, X2, Y2, {}, {});
        if (result == edit::Done)
            TakeUndoCopy(ras, copy);
        else
            DropUndoCopy(copy);
        if (result == edit::Error)
            ui::MessageDlg(FilledMessage(Msg("msg89", "Nie udało się zastosować edycji dla %s z powodu nieznanego błędu."), {ras.FilePath}),
                           ui::MsgDlgType::Information, ui::mbOK);
        SetLVItem(ras);
        UpdateEditCommands();
    }
    window_.setFocus();
    host_.BringMainWindowFront();
    return result;
}

void TRasterEditor::WireCropCommands()
{
    const auto wire = [this](const char* name, std::function<void()> command) {
        if (QObject* target = host_.Component(QLatin1String(name))) {
            host_.GuardCommand(target, std::move(command));
            host_.SetCommandsEnabled({name}, false);
        }
    };
    wire("ToolButtonCrop", [this] { StartEditEffect(effect::Crop, Find<QWidget>("ToolButtonCrop")); });
    wire("MenuItemResampleRotated", [this] { MenuItemResampleRotatedClick(); });
    wire("MenuItemCropSrc", [this] { Crop(CalState().SourceRaster, true); });
    wire("MenuItemCropDest", [this] { Crop(CalState().DestinationRaster, true); });
}
